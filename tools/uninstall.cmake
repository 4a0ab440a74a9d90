# SPDX-License-Identifier: MIT
# Removes the files an install put in place, as its manifest lists them: cmake -DMANIFEST=... -P
# Like the install, it works below $DESTDIR when that is set.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: no install manifest at ${MANIFEST}")
endif()
file(STRINGS "${MANIFEST}" files)
foreach(f ${files})
  set(f "$ENV{DESTDIR}${f}")
  if(EXISTS "${f}" OR IS_SYMLINK "${f}")
    message(STATUS "Removing ${f}")
    file(REMOVE "${f}")
  else()
    message(STATUS "Already gone: ${f}")
  endif()
endforeach()
