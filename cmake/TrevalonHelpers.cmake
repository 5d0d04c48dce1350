# Helpers that give every folder of the system the same shape: one library of its sources, one test
# binary of its *_test.cc files.

set(TREVALON_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion)

function(trevalon_compile_options target)
  target_compile_options(${target} PRIVATE ${TREVALON_WARNINGS})
  if(TREVALON_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Places recorded in errors (and every __FILE__) are paths inside the repository, never the build
# machine's absolute paths.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

if(TREVALON_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/cmake/sanitizer-ignorelist.txt)
  endif()
endif()

# A fuzz build instruments all code for libFuzzer's coverage, so that the fuzzers see into the
# libraries they drive; only the fuzz targets themselves link libFuzzer's main.
if(TREVALON_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# trevalon_library(NAME name [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...])
# Without SOURCES, every .cc of the folder that is not a test is compiled. A folder without sources
# becomes an interface library.
function(trevalon_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
    list(FILTER ARG_SOURCES EXCLUDE REGEX "_test\\.cc$")
  endif()
  if(ARG_SOURCES)
    add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
    target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    trevalon_compile_options(${ARG_NAME})
  else()
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# trevalon_test_library(same arguments as trevalon_library)
# A library that only tests use (test servers, recorders, harnesses): built only with BUILD_TESTING.
function(trevalon_test_library)
  if(BUILD_TESTING)
    trevalon_library(${ARGN})
  endif()
endfunction()

# trevalon_tests(NAME name [DEPS ...])
# Builds the folder's *_test.cc files into one test binary and registers each test with CTest;
# nothing without BUILD_TESTING.
function(trevalon_tests)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  if(NOT tests)
    return()
  endif()
  add_executable(${ARG_NAME} ${tests})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  trevalon_compile_options(${ARG_NAME})
  gtest_discover_tests(${ARG_NAME} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# trevalon_fuzzer(NAME name SOURCES ... [DEPS ...])
# A libFuzzer target, the executable trevalon_fuzz_<name>, built with TREVALON_FUZZ under clang.
# scripts/test.sh runs every such executable over its seed corpus, fuzz/corpus/<name>/.
function(trevalon_fuzzer)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  if(NOT TREVALON_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  set(target trevalon_fuzz_${ARG_NAME})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  trevalon_compile_options(${target})
endfunction()
