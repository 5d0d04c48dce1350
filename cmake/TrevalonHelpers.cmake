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

# A build with GCC's profile feedback (scripts/profiled-build.sh makes one). With
# TREVALON_PROFILE_GENERATE, every object is instrumented and a program writes its counts under that
# folder when it ends; with TREVALON_PROFILE_USE, every object is compiled with the counts found
# under that folder, so that GCC lays the code out hot and cold as the training run used it. The
# counts are named by the objects' paths inside the build folder, so that a build in one folder
# reads what a build in another wrote; code the training never ran (an object without counts, a
# function that changed since) is compiled as without feedback.
set(TREVALON_PROFILE_GENERATE "" CACHE PATH "Build instrumented, writing profile counts here")
set(TREVALON_PROFILE_USE "" CACHE PATH "Build with the profile counts found here")
if(TREVALON_PROFILE_GENERATE OR TREVALON_PROFILE_USE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "a build with profile feedback needs GCC")
  endif()
endif()
if(TREVALON_PROFILE_GENERATE)
  add_compile_options(-fprofile-generate=${TREVALON_PROFILE_GENERATE} -fprofile-update=atomic
                      -fprofile-prefix-path=${PROJECT_BINARY_DIR})
  add_link_options(-fprofile-generate=${TREVALON_PROFILE_GENERATE})
elseif(TREVALON_PROFILE_USE)
  add_compile_options(-fprofile-use=${TREVALON_PROFILE_USE} -fprofile-partial-training
                      -fprofile-prefix-path=${PROJECT_BINARY_DIR} -Wno-missing-profile
                      -Wno-coverage-mismatch)
endif()

# The files of the calling folder that match `glob`, but for those that match the regular
# expression `exclude` and those that a library of the folder has taken already.
function(trevalon_folder_files out glob exclude)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${glob})
  list(FILTER files EXCLUDE REGEX "${exclude}")
  get_property(taken DIRECTORY PROPERTY TREVALON_TAKEN_FILES)
  if(taken)
    list(REMOVE_ITEM files ${taken})
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# trevalon_library(NAME name [SOURCES ...] [HEADERS ...] [DEPS ...] [PRIVATE_DEPS ...])
# Without SOURCES, every .cc of the folder that is not a test, and that no library before it in the
# folder took, is compiled; without HEADERS, the library's public headers are likewise the folder's
# .h files that no library before it took, test helpers (test_*.h) left out. A folder without
# sources becomes an interface library. A library of the client stack (see the top CMakeLists.txt)
# is installed, its headers at include/trevalon/<their path in the tree>, and exported as
# trevalon::<its name without "trevalon_">.
function(trevalon_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;HEADERS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    trevalon_folder_files(ARG_SOURCES "*.cc" "_test\\.cc$")
  endif()
  if(NOT ARG_HEADERS)
    trevalon_folder_files(ARG_HEADERS "*.h" "/test_[^/]*\\.h$")
  endif()
  list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  list(TRANSFORM ARG_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  set_property(DIRECTORY APPEND PROPERTY TREVALON_TAKEN_FILES ${ARG_SOURCES} ${ARG_HEADERS})

  set(includes $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}>)
  if(ARG_SOURCES)
    add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
    target_include_directories(${ARG_NAME} PUBLIC ${includes})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    target_compile_features(${ARG_NAME} PUBLIC cxx_std_20)
    trevalon_compile_options(${ARG_NAME})
    # A message package's tables are one translation unit in which the one engine is folded over
    # every message. GCC's default budget for a unit's growth by inlining runs out there, and then
    # whether a nested message's write is inlined into its parent's depends on the order in which
    # GCC meets the calls; with room for it, every such write is inlined.
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(folder MATCHES "^api(/|$)" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${ARG_NAME} PRIVATE --param=inline-unit-growth=60)
    endif()
    set(scope PUBLIC)
  else()
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE ${includes})
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS})
    target_compile_features(${ARG_NAME} INTERFACE cxx_std_20)
    set(scope INTERFACE)
  endif()
  if(NOT TREVALON_FOLDER_PART IN_LIST TREVALON_STACK_PARTS)
    return()
  endif()
  set(file_set)
  if(ARG_HEADERS)
    target_sources(${ARG_NAME} ${scope} FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}
                   FILES ${ARG_HEADERS})
    set(file_set FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/trevalon)
  endif()
  install(TARGETS ${ARG_NAME} EXPORT trevalonTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} ${file_set})
  set_property(GLOBAL APPEND PROPERTY TREVALON_STACK_LIBRARIES ${ARG_NAME})
endfunction()

# trevalon_test_library(same arguments as trevalon_library)
# A library that only tests use (test servers, recorders, harnesses): built only with the tests,
# never installed.
function(trevalon_test_library)
  if(TREVALON_WITH_TESTS)
    set(TREVALON_FOLDER_PART TESTS)
    trevalon_library(${ARGN})
  endif()
endfunction()

# trevalon_tests(NAME name [DEPS ...])
# Builds the folder's *_test.cc files into one test binary and registers each test with CTest;
# nothing without the tests.
function(trevalon_tests)
  if(NOT TREVALON_WITH_TESTS)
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
