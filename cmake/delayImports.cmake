# zembra_delay_import_library(<variable> <name>) sets <variable> to a 64-bit
# delay-import library of the system DLL <name> (ws2_32, advapi32): linked
# with it, a program loads the DLL at the first call of one of its
# functions, not at its start. GNU ld for MinGW knows no --delayload;
# binutils' dlltool writes such a library from a list of the DLL's exports,
# which the toolchain's own import library gives.
function(zembra_delay_import_library variable name)
  set(output ${CMAKE_BINARY_DIR}/delayimports/lib${name}_delay.a)
  if(NOT EXISTS ${output})
    find_library(_import_${name} NAMES lib${name}.a REQUIRED NO_CACHE)
    set(nm ${ZEMBRA_MINGW_TRIPLE}-nm)
    set(dlltool ${ZEMBRA_MINGW_TRIPLE}-dlltool)
    execute_process(COMMAND ${nm} -g ${_import_${name}} OUTPUT_VARIABLE symbols
                    COMMAND_ERROR_IS_FATAL ANY ERROR_QUIET)
    # Each function's import slot is "__imp_" and its name.
    string(REGEX MATCHALL " I __imp_[^\n]+" slots "${symbols}")
    set(exports "")
    foreach(slot IN LISTS slots)
      string(REGEX REPLACE "^ I __imp_" "" export "${slot}")
      list(APPEND exports "${export}")
    endforeach()
    list(REMOVE_DUPLICATES exports)
    list(JOIN exports "\n" exports)
    string(TOUPPER ${name} upper)
    set(definitions ${CMAKE_BINARY_DIR}/delayimports/${name}.def)
    file(WRITE ${definitions} "LIBRARY ${upper}.dll\nEXPORTS\n${exports}\n")
    execute_process(COMMAND ${dlltool} --input-def ${definitions}
                            --output-delaylib ${output}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(${variable} ${output} PARENT_SCOPE)
endfunction()
