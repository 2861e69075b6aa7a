# zembra_bundle: writes the single-file program of a jar with the zembundle
# of the ZembraW release that holds this file (its cmake/ folder), at build
# time, as a target of the project.
#
#   include(<release>/cmake/Zembra.cmake)
#   zembra_bundle(TARGET <target> JAR <jar file or add_jar target> OUTPUT <program>
#                 [LAUNCHER <program>] [DIRECTIVES <file> | TEXT <text>]
#                 [ICON <file.ico>] [PRODUCT_NAME <text>] [DESCRIPTION <text>]
#                 [COMPANY <text>] [COPYRIGHT <text>] [VERSION <a.b.c.d>]
#                 [EXECUTION_LEVEL <level>] [APP_ID <id>]
#                 [SIGN <file.p12>] [SIGN_PASSWORD_FILE <file>]
#                 [RUNTIME <JDK home>] [ADD_MODULES <m1,m2>] [STRIP_NATIVE_COMMANDS]
#                 [ZIP <file.zip>] [DEPENDS <file or target>...] [ALL])
#
# Each keyword but TARGET, DEPENDS and ALL is a key of zembundle's config
# file in capitals with underscores (SIGN_PASSWORD_FILE is
# signPasswordFile) and means what its option means; STRIP_NATIVE_COMMANDS
# takes no value. A relative input path is named from the current source
# folder, a relative OUTPUT or ZIP from the current build folder. The zip is
# an output of the target besides the program; RUNTIME makes runtime/ beside
# the program. LAUNCHER defaults to the release's ZembraW. The
# function writes the config file beside the output and adds the custom
# target <target> (built by default with ALL) that makes the program; the
# target must not have the name of the output or the zip, since ninja would
# then see two rules for one file.

set(ZEMBRA_HOME "${CMAKE_CURRENT_LIST_DIR}/.." CACHE PATH "The folder of an unpacked ZembraW release")
if(CMAKE_HOST_WIN32)
  set(_zembra_exe ".exe")
else()
  set(_zembra_exe "")
endif()

# The keys of zembundle's config file: a new option of zembundle takes its
# key here, in _zembra_path_keys when its value is a file or folder read at
# build time, in _zembra_output_keys when it is a file written, in
# _zembra_flag_keys when the option takes no value.
set(_zembra_path_keys launcher jar directives icon sign signPasswordFile runtime)
set(_zembra_output_keys output zip)
set(_zembra_text_keys text productName description company copyright version executionLevel
    appId addModules)
set(_zembra_flag_keys stripNativeCommands)

# The keyword of a key: productName is PRODUCT_NAME.
function(_zembra_keyword key out)
  string(REGEX REPLACE "([A-Z])" "_\\1" keyword "${key}")
  string(TOUPPER "${keyword}" keyword)
  set(${out} ${keyword} PARENT_SCOPE)
endfunction()

# A text as a JSON string.
function(_zembra_json_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(zembra_bundle)
  set(keywords)
  foreach(key IN LISTS _zembra_path_keys _zembra_output_keys _zembra_text_keys)
    _zembra_keyword(${key} keyword)
    list(APPEND keywords ${keyword})
  endforeach()
  set(flags)
  foreach(key IN LISTS _zembra_flag_keys)
    _zembra_keyword(${key} keyword)
    list(APPEND flags ${keyword})
  endforeach()
  cmake_parse_arguments(PARSE_ARGV 0 arg "ALL;${flags}" "TARGET;${keywords}" "DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zembra_bundle: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_TARGET OR NOT arg_JAR OR NOT arg_OUTPUT)
    message(FATAL_ERROR "zembra_bundle: TARGET, JAR and OUTPUT are required")
  endif()
  set(depends ${arg_DEPENDS})
  if(TARGET "${arg_JAR}")
    # An add_jar target: its jar, made first.
    list(APPEND depends ${arg_JAR})
    get_target_property(arg_JAR ${arg_JAR} JAR_FILE)
  endif()
  if(NOT arg_LAUNCHER)
    set(arg_LAUNCHER "${ZEMBRA_HOME}/ZembraW${_zembra_exe}")
  endif()
  set(outputs)
  foreach(key IN LISTS _zembra_output_keys)
    _zembra_keyword(${key} keyword)
    if(DEFINED arg_${keyword})
      get_filename_component(arg_${keyword} "${arg_${keyword}}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
      list(APPEND outputs "${arg_${keyword}}")
    endif()
  endforeach()
  foreach(file IN LISTS outputs)
    get_filename_component(name "${file}" NAME)
    if(arg_TARGET STREQUAL name)
      message(FATAL_ERROR "zembra_bundle: the target '${arg_TARGET}' has the name of its output "
                          "file; name it otherwise (for example ${arg_TARGET}-bundle)")
    endif()
  endforeach()
  set(output "${arg_OUTPUT}")
  get_filename_component(name "${output}" NAME)

  set(json "{")
  set(separator "")
  foreach(key IN LISTS _zembra_path_keys _zembra_output_keys _zembra_text_keys _zembra_flag_keys)
    _zembra_keyword(${key} keyword)
    if(key IN_LIST _zembra_flag_keys)
      # A flag is a JSON boolean, written only when given.
      if(NOT arg_${keyword})
        continue()
      endif()
      set(value true)
    elseif(NOT DEFINED arg_${keyword})
      continue()
    else()
      set(value "${arg_${keyword}}")
      if(key IN_LIST _zembra_path_keys)
        get_filename_component(value "${value}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND depends "${value}")
      endif()
      _zembra_json_string("${value}" value)
    endif()
    string(APPEND json "${separator}\n  \"${key}\": ${value}")
    set(separator ",")
  endforeach()
  string(APPEND json "\n}\n")

  set(config "${output}.zembra.json")
  file(GENERATE OUTPUT "${config}" CONTENT "${json}")
  add_custom_command(OUTPUT ${outputs}
    COMMAND "${ZEMBRA_HOME}/zembundle${_zembra_exe}" --config "${config}"
    DEPENDS "${config}" ${depends}
    COMMENT "Bundling ${name}"
    VERBATIM)
  if(arg_ALL)
    set(all ALL)
  else()
    set(all)
  endif()
  add_custom_target(${arg_TARGET} ${all} DEPENDS "${output}")
endfunction()
