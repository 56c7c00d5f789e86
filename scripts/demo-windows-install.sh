# Sourced by scripts/run-demo.sh --windows: the player's install through QVLauncherSetup.exe,
# and its removal. Uses the demo's variables (demo, service, base, WINEPREFIX; root.1.json in demo).

# Builds the installer for the demo service (its addresses, its access key from its file, its
# root of trust built in), installs it silently per user and sets game and launch_target to what
# the installed Start menu shortcut starts and where.
demo_windows_install() {
  echo "Building QVLauncherSetup.exe for the demo service"
  QV_WINDOWS_BUILD=build-windows/demo-installer bash scripts/build-windows.sh \
    -DQV_BUILD_TESTS=OFF -DQV_LISTING_ROOT_FILE="$demo/root.1.json" \
    -DQV_INSTALLER_ACCESS_KEY_FILE="$service/access-key" \
    -DQV_INSTALLER_PRIMARY_LISTING_URL="$base/quorvane/" \
    -DQV_INSTALLER_FALLBACK_LISTING_URL="$base/download/?file=" \
    -DQV_INSTALLER_DOWNLOAD_URL="$base/" >"$demo/installer-build.log" 2>&1 ||
    { tail -20 "$demo/installer-build.log"; exit 1; }
  grep -E '^(signed|unsigned)' "$demo/installer-build.log" | sed 's/^/  /'
  echo "Installing: QVLauncherSetup.exe /S /NODESKTOP"
  wine build-windows/demo-installer/bin/QVLauncherSetup.exe /S /NODESKTOP </dev/null >"$demo/setup.log" 2>&1
  local shortcut
  shortcut="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quorvane.lnk"
  local link
  link=$(wine build-windows/bin/qv_shortcut_info.exe "Z:${shortcut//\//\\}" </dev/null 2>/dev/null | tr -d '\r')
  launch_target=$(sed -n 1p <<<"$link")
  local folder
  folder=$(sed -n 2p <<<"$link")
  game=$(realpath "$(winepath -u "$folder" 2>/dev/null)")
  echo "Installed: the Start menu shortcut starts $launch_target in $folder"
  echo "  ($game)"
}

# Runs the uninstall key's QuietUninstallString and tells what is left.
demo_windows_uninstall() {
  local quiet
  quiet=$(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane' \
    /v QuietUninstallString </dev/null 2>/dev/null | tr -d '\r' | sed -n 's/^ *QuietUninstallString *REG_SZ *//p')
  echo
  echo "Uninstalling: $quiet"
  local uninstaller=${quiet%\" /S}
  wine "${uninstaller#\"}" /S </dev/null >"$demo/uninstall.log" 2>&1
  # The uninstaller finishes from a copy of itself.
  for _ in $(seq 100); do
    [ -e "$game" ] || break
    sleep 0.1
  done
  if [ -e "$game" ]; then
    # The stand-in's record of its starts is no file of the launcher's.
    echo "  left in the game folder: $(ls -A "$game" | tr '\n' ' ')"
  else
    echo "  the game folder is gone; the settings under HKCU\\SOFTWARE\\QVRealm stay"
  fi
}
