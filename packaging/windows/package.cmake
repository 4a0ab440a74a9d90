# SPDX-License-Identifier: MIT
# The Windows build's install rules and its zip (cpack -G ZIP in that build folder, or
# tools/package --windows): the two programs, the licences and a note on running them, in one
# folder named after the package and its version.
install(TARGETS filtergrid filterrow RUNTIME DESTINATION . COMPONENT programs)
# The note without its leading '#' lines, the versions put in, in Windows line breaks.
set(FILTERS_FREEGLUT_VERSION ${FreeGLUT_VERSION})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/README.txt.in)
file(READ ${CMAKE_CURRENT_LIST_DIR}/README.txt.in note)
string(REGEX REPLACE "^(#[^\n]*\n)+" "" note "${note}")
string(CONFIGURE "${note}" note @ONLY)
string(REPLACE "\n" "\r\n" note "${note}")
file(WRITE ${PROJECT_BINARY_DIR}/README.txt "${note}")
# In Windows line breaks, as a Windows editor shows them.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
# freeglut is linked into both programs, so its notice goes with them.
if(NOT EXISTS "${FILTERS_FREEGLUT_COPYING}")
  message(FATAL_ERROR "FILTERS_FREEGLUT_COPYING must name freeglut's COPYING (packaging/windows/ passes it)")
endif()
configure_file(${FILTERS_FREEGLUT_COPYING} ${PROJECT_BINARY_DIR}/FREEGLUT-COPYING.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt
  ${PROJECT_BINARY_DIR}/FREEGLUT-COPYING.txt DESTINATION . COMPONENT programs)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME texture-filters)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};programs;/")
include(CPack)
