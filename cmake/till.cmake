# till_library(NAME DEPS ...): one static library from every .cpp of the
# calling folder (not its sub-folders), so adding a file needs no edit here.
function(till_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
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
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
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
