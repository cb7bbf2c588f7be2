# Runs the layer check over a tree whose areas lie outside src/ and are
# included under prefixes of their own: it must name each crossing include
# (the longest prefix names the area: an area nested in another's folder owns
# its own includes, the rest of the folder stays the outer area's), and nothing
# else.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_LIST_DIR}/prefixed -DTABLE=${CMAKE_CURRENT_LIST_DIR}/prefixed/areas.cmake
          -P ${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckLayers.cmake
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "The layer check passed a tree whose includes cross its areas:\n${out}")
endif()
foreach(expected
        "emu/framework/lowlib/low.hpp: includes core/core.h, from area emu_core, which is above area emu_low."
        "emu/core/core.h: includes core/plug/plug.h, from area plug, which is above area emu_core."
        "emu/core/plug/plug.h: includes lowlib/low.hpp, but area plug does not declare emu_low"
        "libs/top.cpp: includes lowlib/low.hpp, but area top does not declare emu_low"
        "Layer check: 4 include")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The layer check did not say \"${expected}\":\n${out}")
  endif()
endforeach()
