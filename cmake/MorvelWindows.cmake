# The Windows build: runtime linked in, header-only Linux packages made visible, and the package.
# No compiler runtime DLL beside ours: the C++ and GCC runtimes go into every binary.
add_link_options(-static-libgcc -static-libstdc++)
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_IMPORT_LIBRARY_PREFIX "lib")

# nlohmann-json and CLI11 are header-only: their Debian headers serve the cross compiler as they
# are, seen through a folder of their own so that no other Linux header is on its include path.
set(MORVEL_SHARED_HEADERS ${CMAKE_BINARY_DIR}/shared-headers)
file(MAKE_DIRECTORY ${MORVEL_SHARED_HEADERS})
foreach(dir nlohmann CLI)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing (packages nlohmann-json3-dev, libcli11-dev)")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${MORVEL_SHARED_HEADERS}/${dir} SYMBOLIC)
endforeach()
add_library(morvel_nlohmann_json INTERFACE)
target_include_directories(morvel_nlohmann_json SYSTEM INTERFACE ${MORVEL_SHARED_HEADERS})
add_library(nlohmann_json::nlohmann_json ALIAS morvel_nlohmann_json)
add_library(morvel_cli11 INTERFACE)
target_include_directories(morvel_cli11 SYSTEM INTERFACE ${MORVEL_SHARED_HEADERS})
add_library(CLI11::CLI11 ALIAS morvel_cli11)

set(MORVEL_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR}/windows)

# The plug-in as the host loads it: Morvel.dll, Startup its only export (the .def); it imports the
# host library through qevlib_headers (platform/qevlib).
function(morvel_windows_plugin)
  set_property(TARGET Morvel PROPERTY COMPILE_DEFINITIONS "MORVEL_EXPORT=")
  target_sources(Morvel PRIVATE ${MORVEL_WINDOWS_DIR}/Morvel.def)
  morvel_windows_resources()
endfunction()

# Morvel.rc (templates, captions, line-type bitmaps) compiled into Morvel.dll, where the dialogs
# look them up through the module's own resource handle.
function(morvel_windows_resources)
  if(NOT CMAKE_RC_COMPILER)
    message(FATAL_ERROR "x86_64-w64-mingw32-windres is missing (package binutils-mingw-w64-x86-64)")
  endif()
  set(ui ${PROJECT_SOURCE_DIR}/morvel/ui)
  set(res ${CMAKE_BINARY_DIR}/Morvel.res.o)
  file(GLOB bitmaps ${ui}/res/*.bmp)
  add_custom_command(OUTPUT ${res}
    COMMAND ${CMAKE_RC_COMPILER} -I ${ui} -i ${ui}/Morvel.rc -O coff -o ${res}
    DEPENDS ${ui}/Morvel.rc ${ui}/resource.h ${bitmaps}
    COMMENT "Resources of Morvel.dll from Morvel.rc")
  # Made here, linked where the plug-in's target lives.
  add_custom_target(morvel_resources DEPENDS ${res})
  add_dependencies(Morvel morvel_resources)
  get_target_property(plugin_dir Morvel SOURCE_DIR)
  set_source_files_properties(${res} DIRECTORY ${plugin_dir} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
  target_sources(Morvel PRIVATE ${res})
endfunction()

# <build>/package: what a user copies to the host machine.
function(morvel_windows_package)
  morvel_windows_plugin()
  set(out ${CMAKE_BINARY_DIR}/package)
  add_custom_target(windows_package ALL
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/qev_ap
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Morvel> ${out}/Morvel.dll
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/data/Morvel.xls ${out}/qev_ap/Morvel.xls
    COMMAND ${CMAKE_COMMAND} -E copy ${MORVEL_WINDOWS_DIR}/INSTALL.txt ${out}/INSTALL.txt
    DEPENDS Morvel ${MORVEL_WINDOWS_DIR}/INSTALL.txt
    COMMENT "Windows package in ${out}")
endfunction()
