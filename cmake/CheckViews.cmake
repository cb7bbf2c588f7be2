# Holds the front-ends to one way of changing the document: the views, the
# tablet remote, the hardware controller and the application around them
# change it only through the edit commands.
#
#   cmake -DROOT=<source tree> -P CheckViews.cmake
#
# A file under src/ui (the GUI layer src/ui/gui aside), src/tablet,
# src/controller or src/app that commits the project itself (through a name
# or bare, as a member of the application), assigns to a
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
# a commit of its own: the views leave that to the commands, whether it is
# called through a name (`a.commit()`, `session->commit()`) or bare, as a
# member calls its own class's (`commit();`, `if (done) commit();`,
# `else commit();`); a declaration (`void commit();`) is no call
set(_write_commit "commit\\(\\)")
set(_named_commit "[.>][ \t]*commit\\(\\)")
set(_bare_commit "(^|[^A-Za-z_0-9.>:~ \t])[ \t]*commit\\(\\)|(^|[^A-Za-z_0-9])(return|else|do)[ \t]+commit\\(\\)")
# an assignment, compound assignment or step through project.<field>
set(_write_field "project(\\(\\))?\\.[A-Za-z_0-9.]*(\\[[^]]*\\])?[A-Za-z_0-9.]*(\\[[^]]*\\])?[A-Za-z_0-9.]*[ \t]*([-+*/|&^]?=[^=]|\\+\\+|--)")
# the project's own adders and the containers' changers
set(_write_adder "project\\.(add_[a-z_]*|take_id)\\(")
set(_write_list "project\\.[a-z_]+\\.(push_back|emplace_back|erase|insert|clear|resize)\\(")
# a field of a track, bus, group or clip looked up by id
set(_write_lookup "project\\.(track|bus|group|clip)\\([^)]*\\)->[A-Za-z_0-9.]+(\\[[^]]*\\])?[A-Za-z_0-9.]*[ \t]*([-+*/|&^]?=[^=]|\\+\\+|--)")
# a channel it could write (readers use `channel`)
set(_write_channel "channel_mut\\(")
# a reference through which it could be written, taken from the
# application's handle or straight from its session
set(_write_alias "^[ \t]*(auto|model::Project)&[ \t]*[A-Za-z_0-9]+[ \t]*=[ \t]*[A-Za-z_0-9]+((\\.|->)session)?(\\.|->)project[ \t]*[^ \t.A-Za-z_0-9(>[-]")

include(${CMAKE_CURRENT_LIST_DIR}/LineCheck.cmake)
set(_problems 0)
set(_globs)
foreach(area ui tablet controller app)
  list(APPEND _globs ${ROOT}/src/${area}/*.hpp ${ROOT}/src/${area}/*.cpp)
endforeach()
file(GLOB_RECURSE _files RELATIVE ${ROOT} ${_globs})
list(SORT _files)
list(FILTER _files EXCLUDE REGEX "^src/ui/gui/")
tdl_offending_lines(_problems "${_files}" "_write_field;_write_lookup;_write_channel;_write_adder;_write_list;_write_alias"
                    "writes the project in place" "call an edit command instead.")

# A commit is the project's unless it is a file writer's: a file that
# stages a file (`json::StagedFile`) commits it under the name it gave it,
# and that commit moves the written file into place.
set(_file_writer_begin "([A-Za-z_0-9]+)[ \t]*=[ \t]*json::StagedFile::begin\\(")
set(_file_writer_param "json::StagedFile[ \t]*[&*][ \t]*([A-Za-z_0-9]+)")
set(_receiver "([A-Za-z_0-9]+)[ \t]*(->|\\.)[ \t]*commit\\(\\)")
foreach(f IN LISTS _files)
  file(STRINGS ${ROOT}/${f} _lines REGEX "StagedFile")
  set(_writers)
  foreach(line IN LISTS _lines)
    # one test at a time: a failed MATCHES clears the other's match
    if(line MATCHES "${_file_writer_begin}")
      list(APPEND _writers ${CMAKE_MATCH_1})
    elseif(line MATCHES "${_file_writer_param}")
      list(APPEND _writers ${CMAKE_MATCH_1})
    endif()
  endforeach()
  file(STRINGS ${ROOT}/${f} _lines REGEX "${_write_commit}")
  foreach(line IN LISTS _lines)
    if(line MATCHES "^[ \t]*//")
      continue()
    endif()
    if(line MATCHES "${_named_commit}")
      if(line MATCHES "${_receiver}" AND CMAKE_MATCH_1 IN_LIST _writers)
        continue()
      endif()
    elseif(NOT line MATCHES "${_bare_commit}")
      continue()
    endif()
    string(STRIP "${line}" line)
    message(NOTICE "${f}: writes the project in place (\"${line}\"): call an edit command instead.")
    math(EXPR _problems "${_problems} + 1")
  endforeach()
endforeach()

if(_problems GREATER 0)
  message(FATAL_ERROR "View check: ${_problems} line(s) change the document outside the edit commands.")
endif()
message(STATUS "View check: the front-ends change the document through the edit commands only.")
