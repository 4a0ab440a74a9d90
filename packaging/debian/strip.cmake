# SPDX-License-Identifier: MIT
# Run by CPack once the package's files are staged: the programs, already stripped by the install,
# also lose the .comment and .note sections, as dh_strip leaves Debian's own binaries.
if(NOT CPACK_FILTERS_STRIP)
  message(FATAL_ERROR "no strip command was found when the build was configured (binutils)")
endif()
foreach(program ${CPACK_FILTERS_PROGRAMS})
  set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${program})
  execute_process(COMMAND ${CPACK_FILTERS_STRIP} --remove-section=.comment --remove-section=.note ${staged}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not strip ${staged}")
  endif()
endforeach()
