# nlohmann's JSON library, header-only: Debian's nlohmann-json3-dev on the build machine. A cross
# build for Windows sees only its headers, copied into the build tree from the machine's package
# (never the rest of /usr/include, whose headers are not the cross compiler's).
if(TARGET kestrum_json)
  return()
endif()
add_library(kestrum_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(KESTRUM_NLOHMANN_JSON_INCLUDE_DIR /usr/include CACHE PATH
      "Folder holding nlohmann/json.hpp for a cross build")
  if(NOT EXISTS "${KESTRUM_NLOHMANN_JSON_INCLUDE_DIR}/nlohmann/json.hpp")
    message(FATAL_ERROR "nlohmann/json.hpp not found in KESTRUM_NLOHMANN_JSON_INCLUDE_DIR "
                        "(scripts/install-deps.sh build installs nlohmann-json3-dev)")
  endif()
  set(kestrum_json_include ${CMAKE_BINARY_DIR}/nlohmann-json/include)
  file(COPY "${KESTRUM_NLOHMANN_JSON_INCLUDE_DIR}/nlohmann" DESTINATION ${kestrum_json_include})
  target_include_directories(kestrum_json SYSTEM INTERFACE ${kestrum_json_include})
else()
  find_package(nlohmann_json 3.10 REQUIRED)
  target_link_libraries(kestrum_json INTERFACE nlohmann_json::nlohmann_json)
endif()
