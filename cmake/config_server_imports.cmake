# How an executable of the project reaches the configuration server library.
#
# The x86 build imports the plain names of the library's __stdcall entry points, as a 32-bit
# station's library exports them: it links against an import library that dlltool makes from
# the project's .def file (lib/config_server/IviConfigServerCAPI.def), whose -k drops the "@N"
# from the imported names. Everywhere else an executable links the library target itself.
get_filename_component(KESTRUM_CONFIG_SERVER_DEF
                       ${CMAKE_CURRENT_LIST_DIR}/../lib/config_server/IviConfigServerCAPI.def ABSOLUTE)
set(kestrum_windows_x86 OFF)
if(WIN32 AND kestrum_windows_arch STREQUAL "x86")
  set(kestrum_windows_x86 ON)
  set(kestrum_plain_imports ${PROJECT_BINARY_DIR}/libIviConfigServerCAPI_plain.a)
  add_custom_command(OUTPUT ${kestrum_plain_imports}
    COMMAND ${CMAKE_DLLTOOL} -k -d ${KESTRUM_CONFIG_SERVER_DEF} -l ${kestrum_plain_imports}
    DEPENDS ${KESTRUM_CONFIG_SERVER_DEF}
    COMMENT "Making the import library of the configuration server's plain names"
    VERBATIM)
  add_custom_target(kestrum_config_server_plain_imports DEPENDS ${kestrum_plain_imports})
endif()

# Links `target` (an executable) to IviConfigServerCAPI, as above.
function(kestrum_link_config_server target)
  if(kestrum_windows_x86)
    target_link_libraries(${target} PRIVATE ${kestrum_plain_imports})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${kestrum_plain_imports})
    add_dependencies(${target} kestrum_config_server_plain_imports IviConfigServerCAPI)
  else()
    target_link_libraries(${target} PRIVATE IviConfigServerCAPI)
  endif()
endfunction()
