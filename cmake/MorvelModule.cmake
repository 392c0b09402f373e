# morvel_module(NAME SOURCES... DEPS ...): one static library per plug-in subsystem, built as the
# plug-in is (position independent, hidden symbols), so tests link exactly what the plug-in runs.
function(morvel_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${name} PRIVATE -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
  if(M_DEPS)
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  endif()
endfunction()
