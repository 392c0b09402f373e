# The warnings each of our targets adds to the project's -Wall -Wextra -Werror, named once.
set(MORVEL_STRICT_WARNINGS -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
function(morvel_strict_warnings target)
  target_compile_options(${target} PRIVATE ${MORVEL_STRICT_WARNINGS})
endfunction()

# __FILE__ from the source root (morvel/trim/trim.cpp): MORVEL_CHECK's report names no folder of
# the machine that built the plug-in. Debug information keeps the full paths.
function(morvel_source_relative_files target)
  target_compile_options(${target} PRIVATE -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
endfunction()

# morvel_module(NAME SOURCES... DEPS ...): one static library per plug-in subsystem, built as the
# plug-in is (position independent, hidden symbols), so tests link exactly what the plug-in runs.
function(morvel_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  morvel_strict_warnings(${name})
  morvel_source_relative_files(${name})
  if(M_DEPS)
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  endif()
endfunction()
