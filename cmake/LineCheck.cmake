# The scan shared by the source checks run as scripts (CheckViews.cmake,
# CheckGuiApi.cmake): included by them, never by the build.

# tdl_offending_lines(count files patterns what advice): names every line of
# `files` (relative to ROOT) that matches one of the regular expressions held
# in the variables named by `patterns` and is not a comment line, as
# "<file>: <what> ("<line>"): <advice>", and adds their number to the
# variable `count`. Each pattern sits in a variable of its own, because
# brackets in a pattern would join the items of a list.
function(tdl_offending_lines count files patterns what advice)
  set(_found ${${count}})
  foreach(f IN LISTS files)
    foreach(pattern IN LISTS patterns)
      file(STRINGS ${ROOT}/${f} _lines REGEX "${${pattern}}")
      foreach(line IN LISTS _lines)
        if(line MATCHES "^[ \t]*//")
          continue()
        endif()
        string(STRIP "${line}" line)
        message(NOTICE "${f}: ${what} (\"${line}\"): ${advice}")
        math(EXPR _found "${_found} + 1")
      endforeach()
    endforeach()
  endforeach()
  set(${count} ${_found} PARENT_SCOPE)
endfunction()
