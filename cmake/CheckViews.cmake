# Holds the front-ends to one way of changing the document: the views, the
# tablet remote, the hardware controller and the application around them
# change it only through the edit commands.
#
#   cmake -DROOT=<source tree> -P CheckViews.cmake
#
# A file under src/ui (the GUI layer src/ui/gui aside), src/tablet,
# src/controller or src/app that commits the project itself, assigns to a
# field reached through `project.` (or through a track, bus, group or clip
# it looks up), holds the project or one of its channels through a
# reference or pointer it can write, or calls the project's adders, is
# named with the offending line. The script then fails.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P CheckViews.cmake")
endif()

# Each pattern in a variable of its own: brackets in a pattern would join
# the items of a list.
# a commit of its own: the views leave that to the commands
set(_write_commit "[.>]commit\\(\\)")
# an assignment, compound assignment or step through project.<field>
set(_write_field "project(\\(\\))?\\.[A-Za-z_0-9.]*(\\[[^]]*\\])?[A-Za-z_0-9.]*(\\[[^]]*\\])?[A-Za-z_0-9.]*[ \t]*([-+*/|&^]?=[^=]|\\+\\+|--)")
# the project's own adders and the containers' changers
set(_write_adder "project\\.(add_[a-z_]*|take_id)\\(")
set(_write_list "project\\.[a-z_]+\\.(push_back|emplace_back|erase|insert|clear|resize)\\(")
# a field of a track, bus, group or clip looked up by id
set(_write_lookup "project\\.(track|bus|group|clip)\\([^)]*\\)->[A-Za-z_0-9.]+(\\[[^]]*\\])?[A-Za-z_0-9.]*[ \t]*([-+*/|&^]?=[^=]|\\+\\+|--)")
# a channel it could write (readers use `channel`)
set(_write_channel "channel_mut\\(")
# a reference through which it could be written
set(_write_alias "^[ \t]*(auto|model::Project)&[ \t]*[A-Za-z_0-9]+[ \t]*=[ \t]*[A-Za-z_0-9]+(\\.|->)project[ \t]*[^ \t.A-Za-z_0-9(>[-]")

include(${CMAKE_CURRENT_LIST_DIR}/LineCheck.cmake)
set(_problems 0)
set(_globs)
foreach(area ui tablet controller app)
  list(APPEND _globs ${ROOT}/src/${area}/*.hpp ${ROOT}/src/${area}/*.cpp)
endforeach()
file(GLOB_RECURSE _files RELATIVE ${ROOT} ${_globs})
list(SORT _files)
list(FILTER _files EXCLUDE REGEX "^src/ui/gui/")
# The application's own files that still apply edits themselves (the
# results of its background jobs and recordings, the demo scenes, a quick
# sound's roll): their edits are moving into the edit commands
# one by one, and each leaves this list as it is done. The application's
# declaration of its handle on the session's project stays.
set(_not_yet src/app/app.hpp src/app/app_jobs.cpp src/app/app_record.cpp src/app/demo_steps.cpp src/app/demo_view.cpp
    src/app/dice.cpp)
foreach(f IN LISTS _not_yet)
  if(NOT EXISTS ${ROOT}/${f})
    list(REMOVE_ITEM _not_yet ${f})
  endif()
endforeach()
if(_not_yet)
  list(REMOVE_ITEM _files ${_not_yet})
  list(JOIN _not_yet ", " _names)
  message(STATUS "View check: not yet held to it: ${_names}.")
endif()
tdl_offending_lines(_problems "${_files}" "_write_commit;_write_field;_write_lookup;_write_channel;_write_adder;_write_list;_write_alias"
                    "writes the project in place" "call an edit command instead.")

if(_problems GREATER 0)
  message(FATAL_ERROR "View check: ${_problems} line(s) change the document outside the edit commands.")
endif()
message(STATUS "View check: the front-ends change the document through the edit commands only.")
