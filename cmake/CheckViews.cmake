# Holds the views to their two ways out: they change the document only
# through the edit commands, and they draw only through the GUI layer.
#
#   cmake -DROOT=<source tree> -P CheckViews.cmake
#
# A file under src/ui (the GUI layer src/ui/gui aside) that commits the
# project itself, assigns to a field reached through `project.`, holds the
# project through a reference it can write, or calls the project's adders,
# is named with the offending line. The script then fails.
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
# a reference through which it could be written
set(_write_alias "^[ \t]*(auto|model::Project)&[ \t]*[A-Za-z_0-9]+[ \t]*=[ \t]*[A-Za-z_0-9]+(\\.|->)project[ \t]*[^ \t.A-Za-z_0-9(>[-]")

include(${CMAKE_CURRENT_LIST_DIR}/LineCheck.cmake)
set(_problems 0)
file(GLOB_RECURSE _files RELATIVE ${ROOT} ${ROOT}/src/ui/*.hpp ${ROOT}/src/ui/*.cpp)
list(SORT _files)
list(FILTER _files EXCLUDE REGEX "^src/ui/gui/")
tdl_offending_lines(_problems "${_files}" "_write_commit;_write_field;_write_adder;_write_list;_write_alias"
                    "writes the project in place" "call an edit command instead.")

if(_problems GREATER 0)
  message(FATAL_ERROR "View check: ${_problems} line(s) change the document outside the edit commands.")
endif()
message(STATUS "View check: the views change the document through the edit commands only.")
