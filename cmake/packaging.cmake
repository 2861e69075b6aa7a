# The release archive: `cmake --build build/<preset> --target package` writes
# build/<preset>/ZembraW-<version>-<platform>.zip with the programs (stripped),
# zembundle, zembra-app.jar, the README and the licence, in one folder.
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_platform windows-x64)
  else()
    set(_platform windows-x86)
  endif()
  set(_programs ZembraW Zembra zembundle)
  # zembra-app.jar is the same bytecode everywhere; the Windows builds make
  # their own copy with the machine's JDK.
  find_package(Java 17 REQUIRED COMPONENTS Development)
  include(UseJava)
  add_subdirectory(${CMAKE_SOURCE_DIR}/java ${CMAKE_BINARY_DIR}/java)
else()
  set(_platform linux-${CMAKE_SYSTEM_PROCESSOR})
  set(_programs ZembraW zembundle)
endif()

install(TARGETS ${_programs} RUNTIME DESTINATION .)
# The Windows programs carry the MinGW-w64 runtime and winpthreads, whose
# licences ask for their notices beside the binaries.
set(_mingw_notices /usr/share/doc/mingw-w64-common/copyright)
if(WIN32 AND EXISTS ${_mingw_notices})
  install(FILES ${_mingw_notices} DESTINATION . RENAME THIRD-PARTY-mingw-w64.txt)
endif()
get_target_property(_app_jar zembra-app JAR_FILE)
install(FILES ${_app_jar} ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
# The CMake function that bundles with the release's zembundle.
install(FILES ${CMAKE_SOURCE_DIR}/cmake/Zembra.cmake DESTINATION cmake)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ZembraW)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ZembraW-${PROJECT_VERSION}-${_platform})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
