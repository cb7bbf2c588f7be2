# Runs the view check over the broken tree: it must fail and name each
# write of a view, the tablet, the controller and the application, and
# nothing else.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_LIST_DIR}/broken -P ${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckViews.cmake
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "The view check passed a view that writes the project:\n${out}")
endif()
foreach(unexpected "staged->commit()" "out.commit()" "void commit()" "string commit()" "autocommit()")
  string(FIND "${out}" "${unexpected}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "The view check took ${unexpected} for a project commit:\n${out}")
  endif()
endforeach()
foreach(expected
        "(\"a.project.loop_on = !a.project.loop_on"
        "(\"a.project.tracks[0].ch.volume_db += 1.0f"
        "(\"auto& p = a.project"
        "(\"a.project.add_bus()"
        "(\"a.project.tracks.push_back({})"
        "(\"if (a.project.bpm == 90) a.commit()"
        "src/tablet/pump.cpp: writes the project in place (\"if (model::Channel* ch = a.project.channel_mut(n))"
        "src/tablet/pump.cpp: writes the project in place (\"a.project.track(7)->arm = true"
        "src/controller/values.cpp: writes the project in place (\"a.project.metronome = !a.project.metronome"
        "src/app/frame.cpp: writes the project in place (\"a.project.bpm = 90"
        "src/app/frame.cpp: writes the project in place (\"a.commit()"
        "src/app/frame.cpp: writes the project in place (\"model::Project& p = a.session.project"
        "src/app/take_file.cpp: writes the project in place (\"void land(app::App& a) { a.session.commit()"
        "src/app/own_jobs.cpp: writes the project in place (\"if (bounced > 0) commit()"
        "src/app/own_jobs.cpp: writes the project in place (\"commit();\")"
        "src/app/own_jobs.cpp: writes the project in place (\"else commit()"
        "View check: 16 line(s)")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The view check did not say ${expected}:\n${out}")
  endif()
endforeach()
