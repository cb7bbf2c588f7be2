# Runs the GUI check over the broken tree: it must fail and name each use
# of the toolkit outside the GUI layer and its glue, and nothing else.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_LIST_DIR}/broken -P ${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckGuiApi.cmake
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "The GUI check passed a panel that calls the toolkit:\n${out}")
endif()
foreach(expected
        "src/app/status.hpp: uses the toolkit directly (\"inline void status_tip"
        "src/ui/panel.cpp: uses the toolkit directly (\"#include <imgui.h>"
        "src/ui/panel.cpp: uses the toolkit directly (\"if (ImGui::Button(\"Reset\"))"
        "GUI check: 3 line(s)")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The GUI check did not say ${expected}:\n${out}")
  endif()
endforeach()
foreach(allowed "src/ui/gui/widget.cpp" "src/ui/imgui_glue.cpp")
  string(FIND "${out}" "${allowed}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "The GUI check named ${allowed}, which may use the toolkit:\n${out}")
  endif()
endforeach()
