# Runs the view check over the broken tree: it must fail and name each
# write, and nothing else.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_LIST_DIR}/broken -P ${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckViews.cmake
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "The view check passed a view that writes the project:\n${out}")
endif()
foreach(expected
        "(\"a.project.loop_on = !a.project.loop_on"
        "(\"a.project.tracks[0].ch.volume_db += 1.0f"
        "(\"auto& p = a.project"
        "(\"a.project.add_bus()"
        "(\"a.project.tracks.push_back({})"
        "(\"if (a.project.bpm == 90) a.commit()"
        "View check: 6 line(s)")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The view check did not say ${expected}:\n${out}")
  endif()
endforeach()
