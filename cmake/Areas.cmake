# Areas of the program. Each area is one folder whose headers are included as
# "<area>/<file>" (or under the prefix it declares); it builds only on the
# areas it declares, and those must be declared before it, so the areas form a
# graph without cycles, lowest first. tdl_check_layers() then holds every
# include of every area to that graph.

# tdl_declare_area(name dir [PREFIX prefix] deps...): records an area, its
# folder (relative to the source tree) and the areas it builds on. Its headers
# are included as "<prefix>/<file>"; the prefix is the folder below src/, or
# the folder itself outside src/, unless PREFIX names another.
function(tdl_declare_area name dir)
  cmake_parse_arguments(PARSE_ARGV 2 A "" "PREFIX" "")
  set(_deps ${A_UNPARSED_ARGUMENTS})
  get_property(_areas GLOBAL PROPERTY TDL_AREAS)
  if(name IN_LIST _areas)
    message(FATAL_ERROR "Area ${name} is declared twice.")
  endif()
  # An area's library takes the sources of its sub-folders, less those of the
  # areas already declared inside it: an inner area must come first.
  foreach(outer IN LISTS _areas)
    get_property(_odir GLOBAL PROPERTY TDL_AREA_DIR_${outer})
    string(FIND "${dir}/" "${_odir}/" _at)
    if(_at EQUAL 0)
      message(FATAL_ERROR "Area ${name} lies inside area ${outer}'s folder: declare it before ${outer}.")
    endif()
  endforeach()
  foreach(dep IN LISTS _deps)
    if(NOT dep IN_LIST _areas)
      message(FATAL_ERROR "Area ${name} builds on ${dep}, which is not declared before it.")
    endif()
  endforeach()
  if(NOT A_PREFIX)
    string(REGEX REPLACE "^src/" "" A_PREFIX "${dir}")
  endif()
  set_property(GLOBAL APPEND PROPERTY TDL_AREAS ${name})
  set_property(GLOBAL PROPERTY TDL_AREA_DIR_${name} ${dir})
  set_property(GLOBAL PROPERTY TDL_AREA_PREFIX_${name} ${A_PREFIX})
  set_property(GLOBAL PROPERTY TDL_AREA_DEPS_${name} ${_deps})
endfunction()

# tdl_area_sources(out dir): the .cpp files of an area's folder and all its
# sub-folders, leaving out the folders of areas declared inside it (src/ui/gui
# inside src/ui).
function(tdl_area_sources out dir)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  get_property(_areas GLOBAL PROPERTY TDL_AREAS)
  foreach(other IN LISTS _areas)
    get_property(_odir GLOBAL PROPERTY TDL_AREA_DIR_${other})
    string(FIND "${_odir}/" "${dir}/" _at)
    if(_at EQUAL 0 AND NOT _odir STREQUAL dir)
      list(FILTER _src EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${_odir}/")
    endif()
  endforeach()
  set(${out} ${_src} PARENT_SCOPE)
endfunction()

# tdl_area(name deps...): src/<name>/*.cpp, in sub-folders too, becomes the
# static library tdl_<name>.
function(tdl_area name)
  tdl_declare_area(${name} src/${name} ${ARGN})
  tdl_area_sources(_src src/${name})
  if(_src)
    add_library(tdl_${name} STATIC ${_src})
  else()
    add_library(tdl_${name} INTERFACE)
  endif()
  get_target_property(_type tdl_${name} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(tdl_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    foreach(dep IN LISTS ARGN)
      target_link_libraries(tdl_${name} INTERFACE tdl_${dep})
    endforeach()
  else()
    target_include_directories(tdl_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    foreach(dep IN LISTS ARGN)
      target_link_libraries(tdl_${name} PUBLIC tdl_${dep})
    endforeach()
  endif()
endfunction()

# tdl_program(target area deps...): src/<area>/*.cpp, in sub-folders too,
# becomes the executable `target`, linked with exactly the libraries of the
# areas it builds on.
function(tdl_program target area)
  tdl_declare_area(${area} src/${area} ${ARGN})
  tdl_area_sources(_src src/${area})
  add_executable(${target} ${_src})
  foreach(dep IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE tdl_${dep})
  endforeach()
endfunction()

# The layer check, part of every build:
# - every include of the form "<area>/..." in an area's files names the area
#   itself or one it declares (cmake/CheckLayers.cmake);
# - every area library links on its own: a program holding all of the area's
#   objects and linked with just the libraries it declares
#   (build/link_check/link_check_<area>) has no undefined symbol.
function(tdl_check_layers)
  get_property(_areas GLOBAL PROPERTY TDL_AREAS)
  set(_table "${CMAKE_BINARY_DIR}/layers/areas.cmake")
  set(_text "set(TDL_AREAS ${_areas})\n")
  set(_files)
  foreach(area IN LISTS _areas)
    get_property(_dir GLOBAL PROPERTY TDL_AREA_DIR_${area})
    get_property(_prefix GLOBAL PROPERTY TDL_AREA_PREFIX_${area})
    get_property(_deps GLOBAL PROPERTY TDL_AREA_DEPS_${area})
    string(APPEND _text "set(TDL_AREA_DIR_${area} ${_dir})\nset(TDL_AREA_PREFIX_${area} ${_prefix})\n"
           "set(TDL_AREA_DEPS_${area} ${_deps})\n")
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${_dir}/*.hpp ${PROJECT_SOURCE_DIR}/${_dir}/*.h
         ${PROJECT_SOURCE_DIR}/${_dir}/*.cpp)
    list(APPEND _files ${_found})
    if(TARGET tdl_${area})
      get_target_property(_type tdl_${area} TYPE)
      if(_type STREQUAL "STATIC_LIBRARY")
        # One compiled main for every area's check.
        if(NOT TARGET tdl_link_check_main)
          add_library(tdl_link_check_main OBJECT ${PROJECT_SOURCE_DIR}/cmake/link_check.cpp)
        endif()
        add_executable(link_check_${area} $<TARGET_OBJECTS:tdl_link_check_main>)
        set_target_properties(link_check_${area} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/link_check)
        target_link_libraries(link_check_${area} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tdl_${area}>")
      endif()
    endif()
  endforeach()
  # Folders under src/ that are no area would escape the check.
  file(GLOB _folders LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*)
  foreach(f IN LISTS _folders)
    if(IS_DIRECTORY ${f})
      get_filename_component(_name ${f} NAME)
      if(NOT _name IN_LIST _areas)
        message(FATAL_ERROR "src/${_name} is no declared area: declare it with tdl_area (or tdl_program).")
      endif()
    endif()
  endforeach()
  # So would sources of the emulators outside every area's folder.
  file(GLOB_RECURSE _emu_files RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/emulation/*.cpp ${PROJECT_SOURCE_DIR}/emulation/*.h ${PROJECT_SOURCE_DIR}/emulation/*.hpp
       ${PROJECT_SOURCE_DIR}/libraries/*.cpp ${PROJECT_SOURCE_DIR}/libraries/*.h ${PROJECT_SOURCE_DIR}/libraries/*.hpp)
  foreach(f IN LISTS _emu_files)
    set(_owned OFF)
    foreach(area IN LISTS _areas)
      get_property(_dir GLOBAL PROPERTY TDL_AREA_DIR_${area})
      string(FIND "${f}" "${_dir}/" _at)
      if(_at EQUAL 0)
        set(_owned ON)
        break()
      endif()
    endforeach()
    if(NOT _owned)
      message(FATAL_ERROR "${f} lies in no declared area: declare its folder with tdl_declare_area.")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${_table} CONTENT "${_text}")
  set(_stamp "${CMAKE_BINARY_DIR}/layers/checked.stamp")
  add_custom_command(
    OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DTABLE=${_table} -P
            ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${_files} ${_table} ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking that every area includes only from the areas it builds on"
    VERBATIM)
  add_custom_target(check_layers ALL DEPENDS ${_stamp})
endfunction()

# The precompiled header the test programs share (TDL_TEST_PCH): built once,
# with the options and definitions every test file has.
function(tdl_test_pch)
  if(TARGET tdl_test_pch)
    return()
  endif()
  add_library(tdl_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
  target_link_libraries(tdl_test_pch PRIVATE GTest::gtest)
  target_compile_definitions(tdl_test_pch PRIVATE TDL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  target_compile_options(tdl_test_pch PRIVATE ${TDL_TEST_FLAGS_LIST})
  target_precompile_headers(tdl_test_pch PRIVATE <gtest/gtest.h> <algorithm> <atomic> <chrono> <cmath> <cstdint>
                            <cstdlib> <cstring> <filesystem> <fstream> <functional> <limits> <map> <memory>
                            <optional> <set> <string> <string_view> <thread> <vector>)
endfunction()

# The test files that only measure signals of in-memory kernels (filters,
# oscillators, levels, spectra, nulls), reading no outside data and managing
# no memory, run in the regular build only: the sanitizer build leaves them
# out. Such a file says so in its first lines with a comment line starting
#   // Not under the sanitizers:
# which travels with the file wherever it moves. Sets `out` to the files of
# the list that the sanitizer build compiles.
function(tdl_sanitized_sources out)
  set(_kept)
  foreach(f IN LISTS ARGN)
    file(STRINGS ${f} _mark LIMIT_INPUT 1024 REGEX "^// Not under the sanitizers:")
    if(NOT _mark)
      list(APPEND _kept ${f})
    endif()
    # A marker added or removed reconfigures the sanitizer build.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
  endforeach()
  set(${out} ${_kept} PARENT_SCOPE)
endfunction()

# The include folders, libraries, definitions and options of a test target
# of `area`.
function(tdl_test_target target area)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/support
                             ${PROJECT_SOURCE_DIR}/tests/${area})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE TDL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  target_compile_options(${target} PRIVATE ${TDL_TEST_FLAGS_LIST})
  if(TDL_TEST_UNITY_BATCH)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${TDL_TEST_UNITY_BATCH})
  endif()
  if(TDL_TEST_PCH)
    tdl_test_pch()
    target_precompile_headers(${target} REUSE_FROM tdl_test_pch)
  endif()
endfunction()

# tdl_tests(area libs... [SERIAL] [SHARDS n]): tests/<area>/*.cpp, in
# sub-folders too (one per family, mirroring src/<area>), become one
# GoogleTest program, which finds its own helpers (in tests/<area>) and those
# of tests/support by name; SERIAL keeps its tests from running alongside any
# other test; SHARDS sets how many shards ctest runs it as.
function(tdl_tests area)
  cmake_parse_arguments(T "SERIAL" "SHARDS" "" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${area}/*.cpp)
  set(_left)
  if(TDL_SANITIZE)
    set(_left ${_src})
    tdl_sanitized_sources(_src ${_src})
    if(_src)
      list(REMOVE_ITEM _left ${_src})
    endif()
  endif()
  if(_left)
    # Never built: its compile commands let scripts/syntax-check compile the
    # left-out files for their syntax with this build's compiler.
    add_library(unsanitized_test_${area} OBJECT EXCLUDE_FROM_ALL ${_left})
    # File by file, as a program that is not a unity build needs.
    set_target_properties(unsanitized_test_${area} PROPERTIES UNITY_BUILD OFF)
    tdl_test_target(unsanitized_test_${area} ${area} ${T_UNPARSED_ARGUMENTS})
    if(_src)
      # The definitions the program is given after this call too.
      target_compile_definitions(unsanitized_test_${area} PRIVATE
                                 $<TARGET_PROPERTY:test_${area},COMPILE_DEFINITIONS>)
    endif()
  endif()
  if(NOT _src)
    return()
  endif()
  add_executable(test_${area} ${_src})
  tdl_test_target(test_${area} ${area} ${T_UNPARSED_ARGUMENTS})
  set(_how)
  if(T_SERIAL)
    list(APPEND _how SERIAL)
  endif()
  if(T_SHARDS)
    list(APPEND _how SHARDS ${T_SHARDS})
  endif()
  tdl_gtest(test_${area} ${_how})
endfunction()

# tdl_gtest(target [SERIAL]): the tests of a GoogleTest program as ctest runs
# them. By default each test is an entry of its own (`ctest -R Suite.Name`
# picks one out). With TDL_CTEST_SHARDS (scripts/test) the program runs as a
# few shards instead, each process running its share of the tests
# (GoogleTest's own sharding: every test still runs, each once): a cold
# two-core machine then starts each program a handful of times rather than
# once per test, which under the sanitizers costs a tenth of a second each.
# A shard is named <program>/<index>; its output names the tests that
# failed. GTEST_FILTER in the environment leaves tests out of every shard.
# SERIAL keeps the program's tests from running alongside any other test;
# SHARDS n sets the number of shards.
function(tdl_gtest target)
  cmake_parse_arguments(G "SERIAL" "SHARDS" "" ${ARGN})
  if(NOT TDL_CTEST_SHARDS)
    if(G_SERIAL)
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES RUN_SERIAL TRUE)
    else()
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
    endif()
    return()
  endif()
  # About one shard per six source files, between 1 and 12, so that the
  # largest programs spread over the cores a machine has.
  get_target_property(_src ${target} SOURCES)
  list(LENGTH _src _files)
  math(EXPR _shards "(${_files} + 5) / 6")
  if(_shards LESS 1)
    set(_shards 1)
  elseif(_shards GREATER 12)
    set(_shards 12)
  endif()
  if(G_SHARDS)
    set(_shards ${G_SHARDS})
  endif()
  math(EXPR _last "${_shards} - 1")
  foreach(_i RANGE 0 ${_last})
    add_test(NAME ${target}/${_i} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target}/${_i} PROPERTIES
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${_shards};GTEST_SHARD_INDEX=${_i}")
    if(G_SERIAL)
      set_tests_properties(${target}/${_i} PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
endfunction()

# Hot loops built twice on x86-64: the file `wide_src` with AVX2 and FMA (or
# the options given after `define`), and the baseline beside it;
# `dispatch_src` sees `define` when the wide build exists and picks one at run
# time. Other processors build the baseline only.
function(tdl_wide_build wide_src dispatch_src define)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(options ${ARGN})
    if(NOT options)
      set(options -mavx2 -mfma)
    endif()
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${wide_src} PROPERTIES COMPILE_OPTIONS "${options}")
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/${dispatch_src} APPEND PROPERTY COMPILE_DEFINITIONS ${define})
  endif()
endfunction()
