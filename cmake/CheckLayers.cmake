# Holds the includes of every area to the areas it declares.
#
#   cmake -DROOT=<source tree> -DTABLE=<areas table> -P CheckLayers.cmake
#
# The table sets TDL_AREAS (lowest first), and for each area TDL_AREA_DIR_<area>
# (its folder, relative to ROOT), TDL_AREA_DEPS_<area> (the areas it builds
# on) and optionally TDL_AREA_PREFIX_<area> (how its headers are included:
# by default its folder below src/, or the folder itself outside src/). An
# include "<name>/..." in a file of an area, where <name> is an area or a
# folder under src/, must name the area itself or one it declares; an include
# that starts with an area's prefix names that area, the longest prefix
# winning (src/ui/gui inside src/ui).
# Every offending include is listed; the script then fails.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED ROOT OR NOT DEFINED TABLE)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -DTABLE=<areas table> -P CheckLayers.cmake")
endif()
include(${TABLE})

set(_problems 0)
list(LENGTH TDL_AREAS _count)
foreach(area IN LISTS TDL_AREAS)
  list(FIND TDL_AREAS ${area} _own)
  set(_dir ${TDL_AREA_DIR_${area}})
  file(GLOB_RECURSE _files RELATIVE ${ROOT} ${ROOT}/${_dir}/*.hpp ${ROOT}/${_dir}/*.h ${ROOT}/${_dir}/*.cpp)
  list(SORT _files)
  foreach(f IN LISTS _files)
    file(STRINGS ${ROOT}/${f} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"]*\"")
    foreach(line IN LISTS _lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" _path "${line}")
      string(REGEX REPLACE "/.*$" "" _name "${_path}")
      # An area nested in another's folder (src/ui/gui inside src/ui) owns the
      # includes that start with its own prefix.
      set(_best 0)
      foreach(other IN LISTS TDL_AREAS)
        if(DEFINED TDL_AREA_PREFIX_${other})
          set(_oprefix "${TDL_AREA_PREFIX_${other}}")
        else()
          string(REGEX REPLACE "^src/" "" _oprefix "${TDL_AREA_DIR_${other}}")
        endif()
        string(LENGTH "${_oprefix}" _olen)
        string(FIND "${_path}" "${_oprefix}/" _at)
        if(_at EQUAL 0 AND _olen GREATER _best)
          set(_best ${_olen})
          set(_name ${other})
        endif()
      endforeach()
      if(_name STREQUAL area OR _name IN_LIST TDL_AREA_DEPS_${area})
        continue()
      endif()
      list(FIND TDL_AREAS ${_name} _other)
      if(_other GREATER _own)
        message(NOTICE "${f}: includes ${_path}, from area ${_name}, which is above area ${area}.")
      elseif(_other GREATER -1)
        message(NOTICE "${f}: includes ${_path}, but area ${area} does not declare ${_name}: "
                       "add it to the areas ${area} builds on.")
      elseif(IS_DIRECTORY ${ROOT}/src/${_name})
        message(NOTICE "${f}: includes ${_path}, from src/${_name}, which is no declared area.")
      else()
        continue()
      endif()
      math(EXPR _problems "${_problems} + 1")
    endforeach()
  endforeach()
endforeach()

if(_problems GREATER 0)
  message(FATAL_ERROR "Layer check: ${_problems} include(s) cross the areas' declared graph.")
endif()
