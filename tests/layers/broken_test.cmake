# Runs the layer check over the broken tree: it must fail and name each
# crossing include, and nothing else.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_LIST_DIR}/broken -DTABLE=${CMAKE_CURRENT_LIST_DIR}/broken/areas.cmake
          -P ${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckLayers.cmake
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "The layer check passed a tree whose includes cross its areas:\n${out}")
endif()
foreach(expected
        "src/low/low.hpp: includes high/high.hpp, from area high, which is above area low."
        "src/high/high.cpp: includes low/low.hpp, but area high does not declare low"
        "src/mid/mid.hpp: includes stray/stray.hpp, from src/stray, which is no declared area."
        "Layer check: 3 include")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The layer check did not say \"${expected}\":\n${out}")
  endif()
endforeach()
