; QVLauncherSetup.exe: lays out a game folder with QVLauncher.exe and its QVLauncher.ini, for
; the player alone (the default, no administrator rights) or for all users (Program Files).
; Made by cmake/windows/installer.cmake, which passes the QV_* names below.
; Switches: /S silent; /D=FOLDER (last, unquoted); /ALLUSERS; /NODESKTOP.
; The uninstaller: /S; /ALLUSERS (as registered); /REMOVESETTINGS also removes HKCU\SOFTWARE\QVRealm.
Unicode true
; The 64-bit stubs: the systems this is for run 64-bit programs, some of them nothing else.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh

; Signed like the program, after makensis has written each file; exit code 0 or the build fails.
!finalize 'bash "${QV_SIGN}" "${QV_SIGNING_IDENTITY}" "%1"' = 0
!uninstfinalize 'bash "${QV_SIGN}" "${QV_SIGNING_IDENTITY}" "%1"' = 0

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane"
!define SETTINGS_KEY "SOFTWARE\QVRealm"
!define LAYERS_KEY "Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers"
!define FOLDER_NAME "Quorvane"

Name "${QV_PRODUCT}"
OutFile "${QV_OUTPUT}"
BrandingText "${QV_PRODUCT} ${QV_VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${QV_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${QV_PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${QV_PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${QV_PRODUCT} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${QV_VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${QV_VERSION}"
VIAddVersionKey /LANG=0 "OriginalFilename" "QVLauncherSetup.exe"
VIAddVersionKey /LANG=0 "LegalCopyright" "${QV_PUBLISHER}"

Var AllUsers
Var RemoveSettings

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!define MUI_ABORTWARNING
; The notice is to be read, not agreed to.
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM " "
!insertmacro MUI_PAGE_LICENSE "${QV_NOTICE}"
Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\QVLauncher.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one for systems in any other language.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"
!include "${__FILEDIR__}\setup_texts.nsh"

; Only this folder's launcher and main launcher count: their files are about to be replaced or
; removed, and Windows keeps a running program's file.
!macro FOLDER_PROGRAMS_WAIT un
Function ${un}WaitForFolderPrograms
  InitPluginsDir
  File "/oname=$PLUGINSDIR\qv_folder_programs.exe" "${QV_FOLDER_PROGRAMS}"
  retry:
  nsExec::Exec '"$PLUGINSDIR\qv_folder_programs.exe" running "$INSTDIR" QVLauncher.exe qv.exe'
  Pop $0
  ${If} $0 == 1
    ${If} ${Silent}
      ; Deployments run unattended: the programs are ended rather than waited for.
      nsExec::Exec '"$PLUGINSDIR\qv_folder_programs.exe" end "$INSTDIR" QVLauncher.exe qv.exe'
      Pop $0
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramsRunning)" IDRETRY retry
      SetErrorLevel 1223
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd
!macroend
!insertmacro FOLDER_PROGRAMS_WAIT ""
!insertmacro FOLDER_PROGRAMS_WAIT "un."

!macro MODE_FROM_COMMAND_LINE
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
!macroend

Function DefaultFolder
  ${If} $AllUsers == 1
    SetShellVarContext all
    StrCpy $INSTDIR "$PROGRAMFILES64\${FOLDER_NAME}"
  ${Else}
    SetShellVarContext current
    ; A folder the launcher can keep up to date without the elevated restart.
    StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${FOLDER_NAME}"
  ${EndIf}
  ; An upgrade goes where the earlier install went.
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

; Program Files and HKLM need an administrator. An account that has the rights but runs
; without them (UAC) is asked to elevate; where a folder refuses the probe even so, nothing
; is written and the player is told.
Function EnsureAllUsersRights
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    ClearErrors
    FileOpen $1 "$PROGRAMFILES64\.qvsetup.probe" w
    ${IfNot} ${Errors}
      FileClose $1
      Delete "$PROGRAMFILES64\.qvsetup.probe"
      Return
    ${EndIf}
  ${ElseIfNot} ${Silent}
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/ELEVATED" $R1
    ${If} ${Errors}
      ExecShell "runas" "$EXEPATH" "/ALLUSERS /ELEVATED"
      ${IfNot} ${Errors}
        Quit
      ${EndIf}
    ${EndIf}
  ${EndIf}
  MessageBox MB_OK|MB_ICONSTOP "$(AllUsersNeedsAdmin)" /SD IDOK
  ; ERROR_ELEVATION_REQUIRED: what deployment tools look for.
  SetErrorLevel 740
  Quit
FunctionEnd

Var ModeJustMe
Var ModeAllUsers
Function ModePage
  !insertmacro MUI_HEADER_TEXT "$(ModeTitle)" "$(ModeSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 10u 100% 12u "$(ModeJustMe)"
  Pop $ModeJustMe
  ${NSD_CreateRadioButton} 0 30u 100% 12u "$(ModeAllUsers)"
  Pop $ModeAllUsers
  ${If} $AllUsers == 1
    ${NSD_Check} $ModeAllUsers
  ${Else}
    ${NSD_Check} $ModeJustMe
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $ModeAllUsers $0
  ${If} $0 == ${BST_CHECKED}
    ${If} $AllUsers != 1
      StrCpy $AllUsers 1
      Call EnsureAllUsersRights
      Call DefaultFolder
    ${EndIf}
  ${ElseIf} $AllUsers == 1
    StrCpy $AllUsers 0
    Call DefaultFolder
  ${EndIf}
FunctionEnd

Section "-Program"
  SetOutPath "$INSTDIR"
  Call WaitForFolderPrograms
  File "/oname=QVLauncher.exe" "${QV_PROGRAM}"
  File "/oname=THIRD-PARTY-NOTICES.txt" "${QV_NOTICE}"
  ; The player's or the operator's edits of an installed QVLauncher.ini stay.
  SetOverwrite off
  File "/oname=QVLauncher.ini" "${QV_INI}"
  SetOverwrite on
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; A shortcut starts its program in the folder current at its making: the game folder.
  CreateShortcut "$SMPROGRAMS\${QV_PRODUCT}.lnk" "$INSTDIR\QVLauncher.exe"

  StrCpy $0 ""
  ${If} $AllUsers == 1
    StrCpy $0 " /ALLUSERS"
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${QV_PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\QVLauncher.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${QV_VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${QV_PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"$0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S$0'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  IntFmt $1 "0x%08X" $1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Section "$(DesktopShortcutSection)" DesktopShortcut
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\${QV_PRODUCT}.lnk" "$INSTDIR\QVLauncher.exe"
SectionEnd

Section "-un.Program"
  Call un.WaitForFolderPrograms
  Delete "$INSTDIR\QVLauncher.exe"
  Delete "$INSTDIR\QVLauncher.ini"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  ; What the launcher puts there: the files it keeps up to date, the library files it writes
  ; on its first run, its test download, and the temporaries of a replacement cut short
  ; (".NAME.RANDOM.part", and "NAME.PROCESS.TICKS.part" for the library files).
  Delete "$INSTDIR\qv.exe"
  Delete "$INSTDIR\sk4d.dll"
  Delete "$INSTDIR\ssleay32.dll"
  Delete "$INSTDIR\libeay32.dll"
  Delete "$INSTDIR\internet_test.txt"
  Delete "$INSTDIR\.*.part"
  Delete "$INSTDIR\ssleay32.dll.*.part"
  Delete "$INSTDIR\libeay32.dll.*.part"
  Delete "$INSTDIR\Uninstall.exe"
  ; Only when empty: the game's own files, and any the player put there, stay.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${QV_PRODUCT}.lnk"
  Delete "$DESKTOP\${QV_PRODUCT}.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ; The launcher's marks from a restart with administrator rights name these paths; left, they
  ; would make a later program at the same path ask for elevation.
  DeleteRegValue HKCU "${LAYERS_KEY}" "$INSTDIR\QVLauncher.exe"
  DeleteRegValue HKCU "${LAYERS_KEY}" "$INSTDIR\qv.exe"
SectionEnd

Section /o "un.$(RemoveSettingsSection)" un.Settings
  StrCpy $RemoveSettings 1
  DeleteRegKey HKCU "${SETTINGS_KEY}"
SectionEnd

; After the sections, whose numbers they use.
Function .onInit
  StrCpy $AllUsers 0
  !insertmacro MODE_FROM_COMMAND_LINE
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NODESKTOP" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${DesktopShortcut}
  ${EndIf}
  ${If} $AllUsers == 1
    Call EnsureAllUsersRights
  ${EndIf}
  ; /D= has set the folder already; without it the mode's default applies.
  ${If} $INSTDIR == ""
    Call DefaultFolder
  ${ElseIf} $AllUsers == 1
    SetShellVarContext all
  ${EndIf}
  ; Asked before the first page, so that a player is not stopped after choosing everything;
  ; asked again when the files are laid out, in case the folder was changed.
  Call WaitForFolderPrograms
FunctionEnd

Function un.onInit
  StrCpy $AllUsers 0
  !insertmacro MODE_FROM_COMMAND_LINE
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVESETTINGS" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${un.Settings}
  ${EndIf}
FunctionEnd
