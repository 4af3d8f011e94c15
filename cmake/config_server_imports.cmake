# How an executable of the project reaches the configuration server library.
#
# On x64 Windows an executable binds the library when it first calls it (a delay-loaded import),
# so that it starts, answers --help and --version, and says what is wrong on a station where the
# library is missing or cannot be loaded. It links against a delay-import library that dlltool
# makes from the project's .def file (lib/config_server/IviConfigServerCAPI.def), and imports
# only the entry points it calls; the x64 names carry no "@N", so its .def file is the same list
# without it. The x86 build imports the plain names of the library's __stdcall entry points, as
# a 32-bit station's library exports them (dlltool's -k drops the "@N"), through an ordinary
# import library: dlltool's delay-import thunks for those names jump to address 0 under a 32-bit
# Wine, so an x86 executable needs the library to start. Everywhere else an executable links the
# library target itself.
get_filename_component(KESTRUM_CONFIG_SERVER_DEF
                       ${CMAKE_CURRENT_LIST_DIR}/../lib/config_server/IviConfigServerCAPI.def ABSOLUTE)
set(kestrum_windows_x86 OFF)
if(WIN32 AND kestrum_windows_arch STREQUAL "x86")
  set(kestrum_windows_x86 ON)
endif()
if(WIN32)
  set(kestrum_delay_imports ${PROJECT_BINARY_DIR}/libIviConfigServerCAPI_delay.a)
  if(kestrum_windows_x86)
    set(kestrum_imports_def ${KESTRUM_CONFIG_SERVER_DEF})
    set(kestrum_dlltool_options -k)
  else()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KESTRUM_CONFIG_SERVER_DEF})
    file(READ ${KESTRUM_CONFIG_SERVER_DEF} kestrum_def_text)
    string(REGEX REPLACE "@[0-9]+" "" kestrum_def_text "${kestrum_def_text}")
    set(kestrum_imports_def ${PROJECT_BINARY_DIR}/IviConfigServerCAPI-x64.def)
    file(WRITE ${kestrum_imports_def} "${kestrum_def_text}")
    set(kestrum_dlltool_options)
  endif()
  if(kestrum_windows_x86)
    set(kestrum_import_library_option -l)
  else()
    set(kestrum_import_library_option --output-delaylib)
  endif()
  add_custom_command(OUTPUT ${kestrum_delay_imports}
    COMMAND ${CMAKE_DLLTOOL} ${kestrum_dlltool_options} -d ${kestrum_imports_def}
            ${kestrum_import_library_option} ${kestrum_delay_imports}
    DEPENDS ${kestrum_imports_def}
    COMMENT "Making the delay-import library of the configuration server"
    VERBATIM)
  add_custom_target(kestrum_config_server_delay_imports DEPENDS ${kestrum_delay_imports})
endif()

# Links `target` (an executable) to IviConfigServerCAPI, as above.
function(kestrum_link_config_server target)
  if(WIN32)
    target_link_libraries(${target} PRIVATE ${kestrum_delay_imports})
    if(NOT kestrum_windows_x86)
      # delayimp holds the loader that binds the library at the first call.
      target_link_libraries(${target} PRIVATE delayimp)
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${kestrum_delay_imports})
    add_dependencies(${target} kestrum_config_server_delay_imports IviConfigServerCAPI)
  else()
    target_link_libraries(${target} PRIVATE IviConfigServerCAPI)
  endif()
endfunction()
