# System DLLs imported on first use rather than when the program starts. Under Wine every DLL
# mapped at the start delays the window's first paint, and WinHTTP and the TLS libraries are
# needed only once the window fades in (their first use is then on a thread of its own,
# platform/windows/library_preload_windows.cpp). On Windows the start maps less as well.
#   qv_delay_loaded_libraries(<variable> <dll base name>...)
# appends, for each DLL, an import library whose imports the MinGW-w64 runtime's delay-load
# helper resolves on the first call. Each is made once, when the build folder is configured,
# from the names that the toolchain's own import library exports.
function(qv_delay_loaded_libraries variable)
  set(folder ${CMAKE_BINARY_DIR}/delay_load)
  file(MAKE_DIRECTORY ${folder})
  set(libraries ${${variable}})
  foreach(name ${ARGN})
    set(library ${folder}/lib${name}_delay.a)
    if(NOT EXISTS ${library})
      find_library(qv_import_library_${name} NAMES lib${name}.a REQUIRED)
      execute_process(COMMAND ${CMAKE_NM} ${qv_import_library_${name}}
                      OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
      # Each function of the DLL has its pointer __imp_<name> in the import library.
      string(REGEX MATCHALL "[0-9a-fA-F]+ I __imp_[A-Za-z0-9_@?$]+" entries "${symbols}")
      list(TRANSFORM entries REPLACE "^[0-9a-fA-F]+ I __imp_" "")
      list(REMOVE_DUPLICATES entries)
      list(JOIN entries "\n" exports)
      file(WRITE ${folder}/${name}.def "LIBRARY ${name}.dll\nEXPORTS\n${exports}\n")
      execute_process(COMMAND ${CMAKE_DLLTOOL} --input-def ${folder}/${name}.def
                              --output-delaylib ${library} --dllname ${name}.dll
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
    list(APPEND libraries ${library})
  endforeach()
  set(${variable} ${libraries} PARENT_SCOPE)
endfunction()
