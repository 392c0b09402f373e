# Plays a session with qevhost against a stand-in plug-in, in a copy of the installation tree,
# and checks the outputs; then the refusals that only show while playing.
set(bin ${OUT}/bin)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${bin})
get_filename_component(real_bin ${QEVHOST} DIRECTORY)
file(GLOB libs ${real_bin}/lib*.so)
foreach(lib IN LISTS libs)
  get_filename_component(name ${lib} NAME)
  if(NOT name STREQUAL "libMorvel.so")
    file(COPY ${lib} DESTINATION ${bin})
  endif()
endforeach()
file(COPY ${QEVHOST} DESTINATION ${bin})
file(COPY_FILE ${FAKE_PLUGIN} ${bin}/libMorvel.so)

function(play expect_rc)
  execute_process(COMMAND ${bin}/qevhost ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expect_rc)
    message(FATAL_ERROR "qevhost ${ARGN}: exit ${rc}, expected ${expect_rc}\n${out}${err}")
  endif()
  set(played_out "${out}" PARENT_SCOPE)
  set(played_err "${err}" PARENT_SCOPE)
endfunction()

function(expect_in haystack needle)
  string(FIND "${haystack}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing \"${needle}\" in:\n${haystack}")
  endif()
endfunction()

set(outs ${OUT}/outs)
file(MAKE_DIRECTORY ${outs})
play(0 run ${DATA}/three_plates.session.json --out ${outs}/result.json --transcript ${outs}/t.jsonl
       --bom ${outs}/bom.csv --registry ${OUT}/HKCU.reg)

file(READ ${outs}/bom.csv bom)
# The drawing's own M8X25.0 note counts with the two the fake plug-in draws: the list is the drawing's.
if(NOT bom STREQUAL "annotation,count\nM8X25.0,3\nM10X40.0,1\n")
  message(FATAL_ERROR "fastener list:\n${bom}")
endif()
expect_in("${played_out}" "M8X25.0, 3")
expect_in("${played_out}" "${outs}/result.json")

file(READ ${outs}/t.jsonl transcript)
expect_in("${transcript}" "{\"kind\":\"cursor\",\"text\":\"HOLE\"}\n")
expect_in("${transcript}" "{\"kind\":\"result\",\"value\":3}\n")
expect_in("${transcript}" "{\"kind\":\"prompt\",\"text\":\"측면도 범위지시: \"}\n")

file(READ ${outs}/result.json result)
string(JSON format GET "${result}" format)
string(JSON count LENGTH "${result}" segments)
string(JSON kind GET "${result}" segments 4 kind)
string(JSON notes LENGTH "${result}" segments 4 notes)
if(NOT format STREQUAL "qev-drawing" OR NOT count EQUAL 5 OR NOT kind STREQUAL "annotation" OR NOT notes EQUAL 3)
  message(FATAL_ERROR "result drawing:\n${result}")
endif()
expect_in("${result}" "0.30000000000000004")

# A pick of a segment the drawing does not hold: refused, nothing written.
set(refused ${OUT}/refused)
file(MAKE_DIRECTORY ${refused})
play(3 run ${DATA}/missing_segment.session.json --out ${refused}/result.json --bom ${refused}/bom.csv)
expect_in("${played_err}" "no segment 23")

# Without the plug-in beside the executable: the command cannot start (exit 1), nothing written.
file(REMOVE ${bin}/libMorvel.so)
play(1 run ${DATA}/three_plates.session.json --out ${refused}/result.json)
expect_in("${played_err}" "libMorvel.so")
file(GLOB left ${refused}/*)
if(left)
  message(FATAL_ERROR "files written on refusal: ${left}")
endif()
