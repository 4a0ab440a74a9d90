# SPDX-License-Identifier: MIT
# Removes the files an install put in place, as its manifest lists them: cmake -DMANIFEST=... -P
# Like the install, it works below $DESTDIR when that is set. With nothing installed there is
# nothing to do, which is no error.
if(NOT EXISTS "${MANIFEST}")
  message(STATUS "Nothing to remove: nothing was installed from this build (no ${MANIFEST})")
  return()
endif()
file(STRINGS "${MANIFEST}" files)
if(NOT files)
  message(STATUS "Nothing to remove: ${MANIFEST} lists no file")
endif()
foreach(f ${files})
  set(f "$ENV{DESTDIR}${f}")
  if(EXISTS "${f}" OR IS_SYMLINK "${f}")
    message(STATUS "Removing ${f}")
    file(REMOVE "${f}")
  else()
    message(STATUS "Already gone: ${f}")
  endif()
endforeach()
