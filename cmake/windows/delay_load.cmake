# Under Wine every DLL mapped at the start delays the first paint, and WinHTTP and TLS are
# needed only once the window fades in, so they are imported on first use.
#   qv_delay_loaded_libraries(<variable> <dll base name>...)
# appends per DLL a delay-load import library, made at configure time from the toolchain's.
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
