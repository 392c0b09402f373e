# The Windows build: runtime linked in, header-only Linux packages made visible, and the package.
# No compiler runtime DLL beside ours: the C++ and GCC runtimes go into every binary.
add_link_options(-static-libgcc -static-libstdc++)
# Debug information in every binary; the package ships Morvel.dll stripped, with it in a file beside.
add_compile_options(-g)
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_IMPORT_LIBRARY_PREFIX "lib")

# nlohmann-json, CLI11 and Boost.Geometry are header-only: their Debian headers serve the cross compiler as they
# are, seen through a folder of their own so that no other Linux header is on its include path.
set(MORVEL_SHARED_HEADERS ${CMAKE_BINARY_DIR}/shared-headers)
file(MAKE_DIRECTORY ${MORVEL_SHARED_HEADERS})
foreach(dir nlohmann CLI boost)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing (packages nlohmann-json3-dev, libcli11-dev, libboost-dev)")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${MORVEL_SHARED_HEADERS}/${dir} SYMBOLIC)
endforeach()
add_library(morvel_nlohmann_json INTERFACE)
target_include_directories(morvel_nlohmann_json SYSTEM INTERFACE ${MORVEL_SHARED_HEADERS})
add_library(nlohmann_json::nlohmann_json ALIAS morvel_nlohmann_json)
add_library(morvel_cli11 INTERFACE)
target_include_directories(morvel_cli11 SYSTEM INTERFACE ${MORVEL_SHARED_HEADERS})
add_library(CLI11::CLI11 ALIAS morvel_cli11)
add_library(morvel_boost_geometry INTERFACE)
target_include_directories(morvel_boost_geometry SYSTEM INTERFACE ${MORVEL_SHARED_HEADERS})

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
  # Every resource is tagged Korean (0x412) unless the .rc says otherwise.
  add_custom_command(OUTPUT ${res}
    COMMAND ${CMAKE_RC_COMPILER} --language=0x412 -I ${ui} -i ${ui}/Morvel.rc -O coff -o ${res}
    DEPENDS ${ui}/Morvel.rc ${ui}/resource.h ${bitmaps}
    COMMENT "Resources of Morvel.dll from Morvel.rc")
  morvel_windows_version_resource(version_res)
  # Made here, linked where the plug-in's target lives.
  add_custom_target(morvel_resources DEPENDS ${res} ${version_res})
  add_dependencies(Morvel morvel_resources)
  get_target_property(plugin_dir Morvel SOURCE_DIR)
  set_source_files_properties(${res} ${version_res} DIRECTORY ${plugin_dir}
                              PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
  target_sources(Morvel PRIVATE ${res} ${version_res})
endfunction()

# The version resource (product, version, description in Korean and English) from the project's
# version, in a file of its own beside Morvel.rc's resources.
function(morvel_windows_version_resource out)
  set(rc ${CMAKE_BINARY_DIR}/version.rc)
  set(obj ${CMAKE_BINARY_DIR}/version.res.o)
  configure_file(${MORVEL_WINDOWS_DIR}/version.rc.in ${rc} @ONLY)
  add_custom_command(OUTPUT ${obj}
    COMMAND ${CMAKE_RC_COMPILER} --language=0x412 -i ${rc} -O coff -o ${obj}
    DEPENDS ${rc}
    COMMENT "Version resource of Morvel.dll")
  set(${out} ${obj} PARENT_SCOPE)
endfunction()

# <build>/package: what a user copies to the host machine, and the zip of it. Morvel.dll is stripped
# there, its debug information kept beside it as Morvel.dll.debug (found by its debug link; not in
# the zip). The master workbook comes as a template, so that unpacking an update over an
# installation cannot replace the user's edited Morvel.xls. The defaults .reg comes from the Linux
# build (MORVEL_DEFAULTS_REG, see data/CMakeLists.txt): scripts/windows-package.sh gives it.
set(MORVEL_DEFAULTS_REG "" CACHE FILEPATH "Morvel-defaults.reg made by a Linux build (target morvel_defaults_reg)")

# The extension settings as INSTALL.txt lists them, one "name = default" line each, read from
# their one table, so that a row added there is listed without a hand edit.
function(morvel_extension_values out)
  set(header ${PROJECT_SOURCE_DIR}/morvel/settings/extension_settings.h)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(READ ${header} content)
  # Only the row's head: the line-continuation backslash after it would escape CMake's list separator.
  string(REGEX MATCHALL "X\\([A-Za-z_0-9]+, [A-Za-z]+, L\"[^\"]*\"" rows "${content}")
  set(text "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^X\\(([A-Za-z_0-9]+), ([A-Za-z]+), L\"([^\"]*)\"$" "    \\1 = \"\\3\"" line "${row}")
    string(APPEND text "${line}\r\n")   # configure_file leaves a value's own line ends as they are
  endforeach()
  if(text STREQUAL "")
    message(FATAL_ERROR "no extension setting rows found in ${header}")
  endif()
  string(REGEX REPLACE "\r\n$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(morvel_windows_package)
  morvel_windows_plugin()
  set(out ${CMAKE_BINARY_DIR}/package)
  set(zip ${CMAKE_BINARY_DIR}/Morvel-${PROJECT_VERSION}-win64.zip)
  find_program(MORVEL_OBJCOPY NAMES x86_64-w64-mingw32-objcopy REQUIRED)
  # UTF-8 with a byte order mark and CRLF line ends, as every Notepad reads Korean from it.
  set(install_txt ${CMAKE_BINARY_DIR}/INSTALL.txt)
  set(VERSION ${PROJECT_VERSION})
  morvel_extension_values(EXTENSION_VALUES)
  configure_file(${MORVEL_WINDOWS_DIR}/INSTALL.txt.in ${install_txt} @ONLY NEWLINE_STYLE CRLF)
  set(files Morvel.dll INSTALL.txt template/qev_ap/Morvel.xls)
  set(copy_reg)
  if(MORVEL_DEFAULTS_REG)
    list(APPEND files Morvel-defaults.reg)
    set(copy_reg COMMAND ${CMAKE_COMMAND} -E copy ${MORVEL_DEFAULTS_REG} ${out}/Morvel-defaults.reg)
  else()
    message(STATUS "No MORVEL_DEFAULTS_REG: the package leaves out Morvel-defaults.reg")
  endif()
  add_custom_target(windows_package ALL
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${out} ${zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/template/qev_ap
    COMMAND ${MORVEL_OBJCOPY} --only-keep-debug $<TARGET_FILE:Morvel> ${out}/Morvel.dll.debug
    COMMAND ${MORVEL_OBJCOPY} --strip-all --add-gnu-debuglink=${out}/Morvel.dll.debug $<TARGET_FILE:Morvel>
            ${out}/Morvel.dll
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/data/Morvel.xls ${out}/template/qev_ap/Morvel.xls
    COMMAND ${CMAKE_COMMAND} -E copy ${install_txt} ${out}/INSTALL.txt
    ${copy_reg}
    COMMAND ${CMAKE_COMMAND} -E chdir ${out} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip -- ${files}
    DEPENDS Morvel ${install_txt} ${MORVEL_DEFAULTS_REG}
    COMMENT "Windows package in ${out}, zipped as ${zip}")
endfunction()
