# Runs the README check over two small READMEs against one table of areas:
# the matching one (a row going on in a second line, notes, indented blocks
# outside the table) passes; the differing one fails and names each
# difference, and nothing else.
set(_check ${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckReadmeAreas.cmake)
set(_table ${CMAKE_CURRENT_LIST_DIR}/readme/areas.cmake)
execute_process(
  COMMAND ${CMAKE_COMMAND} -DREADME=${CMAKE_CURRENT_LIST_DIR}/readme/matching.md -DTABLE=${_table} -P ${_check}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The README check failed a table that matches the build:\n${out}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -DREADME=${CMAKE_CURRENT_LIST_DIR}/readme/differing.md -DTABLE=${_table} -P ${_check}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "The README check passed a table that differs from the build:\n${out}")
endif()
foreach(expected
        "differing.md: area mid is missing from the table of areas."
        "differing.md: area high builds on \"mid low\", but the table says \"mid\"."
        "differing.md: the table lists old, which the build does not declare."
        "README check: 3 difference")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The README check did not say \"${expected}\":\n${out}")
  endif()
endforeach()

# Same rows in another order than the build's.
set(_swapped ${CMAKE_CURRENT_BINARY_DIR}/readme_swapped.md)
file(WRITE ${_swapped} "### Layers\n\n    mid           low\n    low\n    high          mid low\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -DREADME=${_swapped} -DTABLE=${_table} -P ${_check}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
string(FIND "${out}" "the table lists the areas in another order than the build: low mid high." at)
if(rc EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "The README check did not name rows out of the build's order:\n${out}")
endif()
