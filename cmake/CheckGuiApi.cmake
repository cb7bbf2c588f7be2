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

set(_problems 0)
file(GLOB_RECURSE _files RELATIVE ${ROOT} ${ROOT}/src/*.hpp ${ROOT}/src/*.cpp ${ROOT}/src/*.h ${ROOT}/src/*.cc ${ROOT}/src/*.mm)
list(SORT _files)
foreach(f IN LISTS _files)
  if(f MATCHES "^src/ui/gui/" OR f STREQUAL "src/ui/imgui_glue.cpp")
    continue()
  endif()
  foreach(pattern _call _include)
    file(STRINGS ${ROOT}/${f} _lines REGEX "${${pattern}}")
    foreach(line IN LISTS _lines)
      if(line MATCHES "^[ \t]*//")
        continue()
      endif()
      string(STRIP "${line}" line)
      message(NOTICE "${f}: uses the toolkit directly (\"${line}\"): draw through src/ui/gui or its glue.")
      math(EXPR _problems "${_problems} + 1")
    endforeach()
  endforeach()
endforeach()

if(_problems GREATER 0)
  message(FATAL_ERROR "GUI check: ${_problems} line(s) use the toolkit outside the GUI layer and its glue.")
endif()
message(STATUS "GUI check: only the GUI layer and its glue use the toolkit.")
