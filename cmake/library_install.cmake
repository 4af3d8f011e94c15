# The configuration server library for programs other than the tool: the library with its soname
# link and its development link, the header as <kestrum/config_server.h>, a pkg-config file
# IviConfigServerCAPI.pc, and a CMake package, so that
#   find_package(IviConfigServerCAPI)
#   target_link_libraries(app PRIVATE IviConfigServerCAPI::IviConfigServerCAPI)
# gives a program the header and the library. The CMake package finds its files relative to its
# own folder, so it also serves an install moved elsewhere.
include(CMakePackageConfigHelpers)

set(kestrum_library_package IviConfigServerCAPI)
set(kestrum_library_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${kestrum_library_package})

install(TARGETS IviConfigServerCAPI EXPORT ${kestrum_library_package}Targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES lib/config_server/include/kestrum/config_server.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrum)

install(EXPORT ${kestrum_library_package}Targets NAMESPACE ${kestrum_library_package}::
        DESTINATION ${kestrum_library_cmake_dir})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/${kestrum_library_package}ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES packaging/library/${kestrum_library_package}Config.cmake
              ${PROJECT_BINARY_DIR}/${kestrum_library_package}ConfigVersion.cmake
        DESTINATION ${kestrum_library_cmake_dir})

# pkg-config's own variables, so that `pkg-config --define-prefix` serves a moved install.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(pc_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(packaging/library/${kestrum_library_package}.pc.in
               ${PROJECT_BINARY_DIR}/${kestrum_library_package}.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${kestrum_library_package}.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
