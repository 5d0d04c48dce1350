# The client stack as a package: every library of it under the name trevalon::<name>, the same for
# a project that installs trevalon (find_package(trevalon CONFIG)) and for one that adds its tree
# (add_subdirectory, FetchContent). Included by the top CMakeLists.txt after every folder.
include(CMakePackageConfigHelpers)

get_property(trevalon_libraries GLOBAL PROPERTY TREVALON_STACK_LIBRARIES)

# The names a project starts from: trevalon::app_sdk (the application client with MQTT),
# trevalon::account (the account-server client), trevalon::api (every message and client stub of the
# API), trevalon::lorawan_phy (the frame codec) and trevalon::core (identifiers, keys and records).
# Every other library keeps its target's name without "trevalon_".
if(TARGET trevalon_account_lib)
  set_target_properties(trevalon_account_lib PROPERTIES EXPORT_NAME account)
endif()
if(TARGET trevalon_core)
  set_target_properties(trevalon_core PROPERTIES EXPORT_NAME core)
endif()
if(TARGET trevalon_api)
  set(api_libraries ${trevalon_libraries})
  list(FILTER api_libraries INCLUDE REGEX "^trevalon_api(_|$)")
  add_library(trevalon_api_all INTERFACE)
  target_link_libraries(trevalon_api_all INTERFACE ${api_libraries})
  set_target_properties(trevalon_api PROPERTIES EXPORT_NAME api_common)
  set_target_properties(trevalon_api_all PROPERTIES EXPORT_NAME api)
  install(TARGETS trevalon_api_all EXPORT trevalonTargets)
  list(APPEND trevalon_libraries trevalon_api_all)
endif()

foreach(library IN LISTS trevalon_libraries)
  get_target_property(name ${library} EXPORT_NAME)
  if(NOT name)
    string(REGEX REPLACE "^trevalon_" "" name ${library})
    set_target_properties(${library} PROPERTIES EXPORT_NAME ${name})
  endif()
  add_library(trevalon::${name} ALIAS ${library})
endforeach()

set(trevalon_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/trevalon)
install(EXPORT trevalonTargets NAMESPACE trevalon:: DESTINATION ${trevalon_package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/trevalonConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/trevalonConfig.cmake
                              INSTALL_DESTINATION ${trevalon_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/trevalonConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/trevalonConfig.cmake
              ${PROJECT_BINARY_DIR}/trevalonConfigVersion.cmake
        DESTINATION ${trevalon_package_dir})

# `cmake --install <build dir> --strip` installs the command without its symbols.
if(TARGET trevalon)
  install(TARGETS trevalon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
