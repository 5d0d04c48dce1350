# Third-party libraries, all from Debian's packages, found for the parts that are built (see the top
# CMakeLists.txt). What the client stack's libraries link is also written into
# TREVALON_PACKAGE_DEPENDENCIES, the lines with which the installed package configuration finds the
# same packages again for a project that uses it.
set(TREVALON_PACKAGE_DEPENDENCIES "")

# trevalon_find_package(PART package [arguments...]): the package, when PART is built.
macro(trevalon_find_package part)
  if(TREVALON_WITH_${part})
    find_package(${ARGN} REQUIRED)
    string(REPLACE ";" " " trevalon_arguments "${ARGN}")
    string(APPEND TREVALON_PACKAGE_DEPENDENCIES "find_dependency(${trevalon_arguments})\n")
  endif()
endmacro()

# trevalon_find_module(PART prefix module): the pkg-config module as the imported target
# PkgConfig::<prefix>, when PART is built.
macro(trevalon_find_module part prefix module)
  if(TREVALON_WITH_${part})
    pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${module})
    string(APPEND TREVALON_PACKAGE_DEPENDENCIES "trevalon_package_module(${prefix} ${module})\n")
  endif()
endmacro()

trevalon_find_package(BASE fmt)
trevalon_find_package(BASE OpenSSL 3)
trevalon_find_package(CORE Threads)
trevalon_find_package(CORE nlohmann_json 3)
if(TREVALON_WITH_CORE)
  find_package(PkgConfig REQUIRED)
endif()
trevalon_find_module(CORE RE2 re2)
trevalon_find_package(API ZLIB)
trevalon_find_module(API GRPCPP grpc++)
trevalon_find_module(API PROTOBUF protobuf)
trevalon_find_package(ACCOUNT CURL)
trevalon_find_package(APP_SDK PahoMqttCpp)

# The command's own, not the client stack's: it sets how absl's mutexes check their lock order.
if(TREVALON_WITH_COMMAND)
  pkg_check_modules(ABSL_SYNCHRONIZATION REQUIRED IMPORTED_TARGET absl_synchronization)
endif()

# Programs of the build only.
if(TREVALON_WITH_API)
  find_program(PROTOC protoc REQUIRED)
endif()
if(TREVALON_WITH_FIXTURES)
  find_program(GRPC_CPP_PLUGIN grpc_cpp_plugin REQUIRED)
endif()

# Only the tests and the benchmarks need these.
if(TREVALON_WITH_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TREVALON_WITH_BENCH)
  find_package(benchmark REQUIRED)
endif()
