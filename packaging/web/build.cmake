# SPDX-License-Identifier: MIT
# The web build, configured with emscripten's toolchain (packaging/web/CMakeLists.txt does that): both
# programs from the same sources with the switch FILTERS_WEBGL, over the GLUT of glut.cpp; the lab's
# figures, the model compiled as it is; and the page. All of it lands in site/ of the build folder,
# which is the whole site: the page, its script and style, each module's JS and wasm, and the
# licences. `cpack -G ZIP` in this build folder (tools/package --web) packs it.
set(site ${PROJECT_BINARY_DIR}/site)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${site})
set(web ${PROJECT_SOURCE_DIR}/packaging/web)

# One module a program, each made by a factory of its own name (filtergrid(), filterrow()), so that
# both live on one page with their own memory, GL contexts and state. WebGL 1 is OpenGL ES 2.0.
set(module_flags -sMODULARIZE -sENVIRONMENT=web)
list(TRANSFORM FILTERS_CORE_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/src/ OUTPUT_VARIABLE core)
add_library(filtercore STATIC ${core} ${PROJECT_SOURCE_DIR}/src/webgl.cpp ${web}/glut.cpp)
# Its GL/glut.h before emscripten's own, which would bring emscripten's GLUT in JavaScript.
target_include_directories(filtercore BEFORE PUBLIC ${web}/include ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(filtercore PUBLIC FILTERS_WEBGL)
# The level code the lab reads a coded window by (a header alone), for the page's level colours.
target_include_directories(filtercore PRIVATE ${PROJECT_SOURCE_DIR}/lab/model)
filters_warnings(filtercore)
foreach(program ${FILTERS_PROGRAMS})
  add_executable(${program} ${PROJECT_SOURCE_DIR}/src/main.cpp ${PROJECT_SOURCE_DIR}/src/${program}.cpp)
  target_link_libraries(${program} PRIVATE filtercore)
  target_link_options(${program} PRIVATE ${module_flags} -sEXPORT_NAME=${program}
    -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=1 -sEXPORTED_FUNCTIONS=_main,_myWebDistance,_myWebOwnFilter,_myWebMostAnisotropy,_myWebSample,_myWebWalk)
  filters_warnings(${program})
endforeach()

# The model, as the tools and tests use it, and the figures of a window beside its canvas.
add_subdirectory(lab/model)
add_executable(lab ${web}/lab.cpp ${web}/figures.cpp)
target_link_libraries(lab PRIVATE model)
target_link_options(lab PRIVATE ${module_flags} -sEXPORT_NAME=filtersLab -sALLOW_MEMORY_GROWTH
  -sEXPORTED_FUNCTIONS=_labFigures,_labLens,_labNextDistance,_malloc,_free -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8)
filters_warnings(lab)

# The page and the licences: the project's, and that of what emscripten compiles into every module
# (its JavaScript runtime, musl, libc++ and the rest, as Debian's copyright file lists them), which
# packaging/web/CMakeLists.txt names.
set(page_files ${web}/index.html ${web}/page.js ${web}/switches.js ${web}/page.css)
# What follows each window's figures, a script each.
list(APPEND page_files ${web}/plot.js ${web}/magnifier.js ${web}/walk.js ${web}/download.js)
set(copied "")
foreach(file ${page_files})
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${site}/${name} COMMAND ${CMAKE_COMMAND} -E copy ${file} ${site}/${name}
    DEPENDS ${file} COMMENT "The page: ${name}")
  list(APPEND copied ${site}/${name})
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${site}/LICENSE.txt COPYONLY)
if(NOT EXISTS "${FILTERS_EMSCRIPTEN_COPYRIGHT}")
  message(FATAL_ERROR "FILTERS_EMSCRIPTEN_COPYRIGHT must name emscripten's copyright file (packaging/web/ passes it)")
endif()
configure_file(${FILTERS_EMSCRIPTEN_COPYRIGHT} ${site}/LICENSE-emscripten.txt COPYONLY)
add_custom_target(page ALL DEPENDS ${copied})

install(DIRECTORY ${site}/ DESTINATION . COMPONENT site)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME texture-filters)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME web)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};site;/")
include(CPack)
