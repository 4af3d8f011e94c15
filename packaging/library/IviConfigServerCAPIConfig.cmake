# The CMake package of the IVI configuration server library: the imported target
# IviConfigServerCAPI::IviConfigServerCAPI, which brings the header <kestrum/config_server.h> and
# links the shared library.
include("${CMAKE_CURRENT_LIST_DIR}/IviConfigServerCAPITargets.cmake")
