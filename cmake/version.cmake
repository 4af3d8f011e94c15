# The project's version for the programs' banners, their manifests and their Windows version
# resources: the generated header kestrum_version.h (target kestrum_version).
string(REPLACE "." "," kestrum_version_numbers "${kestrum_VERSION}.0")
# The manifest names the processor the executable is built for.
if(kestrum_windows_arch STREQUAL "x86")
  set(kestrum_processor_architecture x86)
else()
  set(kestrum_processor_architecture amd64)
endif()
set(kestrum_generated_dir ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kestrum_version.h.in ${kestrum_generated_dir}/kestrum_version.h
               @ONLY)
add_library(kestrum_version INTERFACE)
target_include_directories(kestrum_version INTERFACE ${kestrum_generated_dir})
