# The project's libraries and the links each may take come from one data
# file, cmake/links.txt, which the include check (tests/include_graph) reads
# too. Each line: name, folder, libraries it may link ("*": every other one).
set(TILL_LINKS_FILE ${CMAKE_SOURCE_DIR}/cmake/links.txt)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TILL_LINKS_FILE})
file(STRINGS ${TILL_LINKS_FILE} till_link_lines)
set(TILL_LIBRARIES "")
foreach(line IN LISTS till_link_lines)
  string(REGEX REPLACE "#.*$" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(LENGTH fields n)
  if(n LESS 2)
    message(FATAL_ERROR "cmake/links.txt: a line needs a name and a folder: ${line}")
  endif()
  list(POP_FRONT fields lib folder)
  if(lib IN_LIST TILL_LIBRARIES)
    message(FATAL_ERROR "cmake/links.txt: ${lib} appears twice")
  endif()
  list(APPEND TILL_LIBRARIES ${lib})
  set(TILL_FOLDER_${lib} ${folder})
  set(TILL_LINKS_${lib} ${fields})
endforeach()
foreach(lib IN LISTS TILL_LIBRARIES)
  if("*" IN_LIST TILL_LINKS_${lib})
    set(TILL_LINKS_${lib} ${TILL_LIBRARIES})
    list(REMOVE_ITEM TILL_LINKS_${lib} ${lib})
  endif()
  foreach(dep IN LISTS TILL_LINKS_${lib})
    if(NOT dep IN_LIST TILL_LIBRARIES)
      message(FATAL_ERROR "cmake/links.txt: ${lib} links ${dep}, which is no library of the file")
    endif()
  endforeach()
endforeach()

# Every library the file names must be built, or a link to it would fail late.
function(till_check_libraries_defined)
  foreach(lib IN LISTS TILL_LIBRARIES)
    if(NOT TARGET ${lib})
      message(FATAL_ERROR "cmake/links.txt names ${lib}, but ${TILL_FOLDER_${lib}} does not build it")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL till_check_libraries_defined)

# till_library(NAME DEPS ...): one static library from every .cpp of the
# calling folder (not its sub-folders), so adding a file needs no edit here.
# It links the project libraries cmake/links.txt gives it; DEPS adds packages
# from outside the project (a project library there must be one the file
# allows already). A library missing from the file, or built in another
# folder than the file says, stops the configuration.
function(till_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT name IN_LIST TILL_LIBRARIES)
    message(FATAL_ERROR "${name} is not in cmake/links.txt")
  endif()
  file(RELATIVE_PATH here ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT here STREQUAL TILL_FOLDER_${name})
    message(FATAL_ERROR "${name} is built in ${here}, but cmake/links.txt puts it in ${TILL_FOLDER_${name}}")
  endif()
  # Everything the file lets this library reach, directly or through others.
  set(reach ${TILL_LINKS_${name}})
  set(todo ${reach})
  while(todo)
    list(POP_FRONT todo dep)
    foreach(next IN LISTS TILL_LINKS_${dep})
      if(NOT next IN_LIST reach)
        list(APPEND reach ${next})
        list(APPEND todo ${next})
      endif()
    endforeach()
  endwhile()
  foreach(dep IN LISTS ARG_DEPS)
    if(dep IN_LIST TILL_LIBRARIES AND NOT dep IN_LIST reach)
      message(FATAL_ERROR "${name} links ${dep}, which cmake/links.txt does not allow")
    endif()
  endforeach()
  set(deps ${TILL_LINKS_${name}} ${ARG_DEPS})
  list(REMOVE_DUPLICATES deps)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  set(has_cpp FALSE)
  foreach(s ${srcs})
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${deps})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${deps})
  endif()
endfunction()

# till_test(NAME DEPS ...): one GoogleTest program from every .cpp of the
# calling folder; each test case becomes its own CTest test.
function(till_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TILL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TILL_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TILL_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY};TILL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# A fuzz build (TILL_FUZZ with clang) instruments the whole project, so that
# libFuzzer is guided by coverage of the engine, not only of a target's own
# file; fuzzer-no-link leaves libFuzzer's main to the fuzz targets. Undefined
# behaviour aborts the run instead of being printed and passed over.
set(TILL_FUZZ_BUILD FALSE)
if(TILL_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(TILL_FUZZ_BUILD TRUE)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# till_fuzz_target(NAME SOURCES ... DEPS ... CORPUS dir): a libFuzzer target.
# In a fuzz build it links libFuzzer; otherwise it links a small driver that
# feeds every file of the corpus folder once, which CTest runs, so the corpus
# is exercised on every test run with the normal compiler.
function(till_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  if(TILL_FUZZ_BUILD)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/corpus_driver.cpp)
    add_test(NAME fuzz_corpus_${name} COMMAND ${name} ${ARG_CORPUS})
  endif()
endfunction()
