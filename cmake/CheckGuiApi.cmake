# Holds the code to one GUI API: only the GUI layer (src/ui/gui) and its
# glue (src/ui/imgui_glue.cpp) call the toolkit underneath.
#
#   cmake -DROOT=<source tree> -P CheckGuiApi.cmake
#
# Any other file under src/ that calls `ImGui::` or includes the toolkit's
# headers is named with the offending line. The script then fails.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P CheckGuiApi.cmake")
endif()

set(_call "ImGui::")
set(_include "#[ \t]*include[ \t]*[<\"](imgui|imgui_internal|imstb_[a-z]*)\\.h[>\"]")

include(${CMAKE_CURRENT_LIST_DIR}/LineCheck.cmake)
set(_problems 0)
file(GLOB_RECURSE _files RELATIVE ${ROOT} ${ROOT}/src/*.hpp ${ROOT}/src/*.cpp ${ROOT}/src/*.h ${ROOT}/src/*.cc ${ROOT}/src/*.mm)
list(SORT _files)
list(FILTER _files EXCLUDE REGEX "^src/ui/gui/|^src/ui/imgui_glue\\.cpp$")
tdl_offending_lines(_problems "${_files}" "_call;_include" "uses the toolkit directly"
                    "draw through src/ui/gui or its glue.")

if(_problems GREATER 0)
  message(FATAL_ERROR "GUI check: ${_problems} line(s) use the toolkit outside the GUI layer and its glue.")
endif()
message(STATUS "GUI check: only the GUI layer and its glue use the toolkit.")
