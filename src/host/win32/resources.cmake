# Windows resources of FerncoveDiskSpaceAnalyzer: application manifest, program icon
# (drawn at build time by make_icon.py) and version record. Included by the top
# CMakeLists.txt for WIN32 builds, after the target exists.

enable_language(RC)
find_program(FDSA_PYTHON3 NAMES python3 python REQUIRED)

set(FDSA_RC_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(FDSA_RC_BINARY_DIR ${CMAKE_BINARY_DIR}/host/win32)
file(MAKE_DIRECTORY ${FDSA_RC_BINARY_DIR})

# The icon: generated, never kept in the source tree.
set(FDSA_RC_ICON ${FDSA_RC_BINARY_DIR}/app.ico)
add_custom_command(
  OUTPUT ${FDSA_RC_ICON}
  COMMAND ${FDSA_PYTHON3} ${FDSA_RC_SOURCE_DIR}/make_icon.py ${FDSA_RC_ICON}
  DEPENDS ${FDSA_RC_SOURCE_DIR}/make_icon.py
  COMMENT "Drawing the program icon"
  VERBATIM)
add_custom_target(fdsa_win32_icon DEPENDS ${FDSA_RC_ICON})

# The resource script, with absolute paths and the project's version filled in.
set(FDSA_RC_MANIFEST ${FDSA_RC_SOURCE_DIR}/app.manifest)
set(FDSA_RC_VERSION ${PROJECT_VERSION})
set(FDSA_RC_VERSION_COMMAS "")
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND FDSA_RC_VERSION_COMMAS 0)
  else()
    list(APPEND FDSA_RC_VERSION_COMMAS ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN FDSA_RC_VERSION_COMMAS "," FDSA_RC_VERSION_COMMAS)
configure_file(${FDSA_RC_SOURCE_DIR}/app.rc.in ${FDSA_RC_BINARY_DIR}/app.rc @ONLY)

target_sources(FerncoveDiskSpaceAnalyzer PRIVATE ${FDSA_RC_BINARY_DIR}/app.rc)
# Recompile the resources when the icon or the manifest change; draw the icon first.
set_source_files_properties(${FDSA_RC_BINARY_DIR}/app.rc PROPERTIES
  OBJECT_DEPENDS "${FDSA_RC_ICON};${FDSA_RC_MANIFEST}")
add_dependencies(FerncoveDiskSpaceAnalyzer fdsa_win32_icon)
