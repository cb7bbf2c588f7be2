# Compiler launcher, linker and warning settings shared by every target.
find_program(TDL_CCACHE ccache)
if(TDL_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${TDL_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TDL_CCACHE})
endif()

find_program(TDL_MOLD mold)
if(TDL_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# GCC 12 warns of overlapping copies inside std::string at -O3 where there
# are none (a false positive of its own, mended in GCC 13).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
# Products and sums are never fused into one rounding: GCC keeps them apart
# in ISO C++ mode, clang fuses them within an expression unless told not to,
# which would give the FMA builds of the kernels other samples under clang.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-ffp-contract=off)
endif()

# Unity builds: each target's files compiled in batches of TDL_UNITY_BATCH,
# one compiler run per batch, so the headers they share are read once per
# batch. scripts/test turns it on (a cold build costs far less); developers
# keep it off for quick incremental builds. Files with compile options or
# definitions of their own (the AVX2 builds and their dispatchers) stay
# alone. Within a target, file-local names must therefore be unique: see
# scripts/README.md.
option(TDL_UNITY "Compile each target's files in batches (unity build)" OFF)
set(TDL_UNITY_BATCH "8" CACHE STRING "Files per batch of the unity build")
if(TDL_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TDL_UNITY_BATCH})
endif()
# The test programs' own files may go in larger batches: compiled at -O0
# with the shared precompiled header, a batch's cost is mostly the library
# templates it instantiates and emits, once per batch, so twice the files
# cost about a fifth less than two batches.
set(TDL_TEST_UNITY_BATCH "" CACHE STRING "Files per batch of the test programs' unity build (empty: TDL_UNITY_BATCH)")

if(TDL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The program, the tests and the benchmarks are built alike, optimised as the
# benchmark figures are measured, with debug information. TDL_DEBUG_INFO sets
# how much: scripts/test builds without (-g0), which saves about a third of
# the compile time (a crash's stack lines name functions through the dynamic
# symbol table); the generated code is the same either way.
set(TDL_DEBUG_INFO "-g" CACHE STRING "Debug information of the optimised build (-g, -g1 or -g0)")
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O3 ${TDL_DEBUG_INFO} -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O3 ${TDL_DEBUG_INFO} -DNDEBUG")

# Extra compile options of the test programs' own files (the code under test
# keeps the build's). scripts/test builds them with -O1: they set up cases and
# compare results, and compile in half the time of -O3.
set(TDL_TEST_FLAGS "" CACHE STRING "Extra compile options of the test programs' own files (e.g. -O1)")
separate_arguments(TDL_TEST_FLAGS_LIST UNIX_COMMAND "${TDL_TEST_FLAGS}")

# Extra compile options of the benchmark programs' own files (the code they
# measure keeps the build's). scripts/test builds the benchmarks only to keep
# them compiling, never runs them, and gives them -O1; a build configured by
# hand leaves them as the rest, so that their figures hold.
set(TDL_BENCH_FLAGS "" CACHE STRING "Extra compile options of the benchmark programs' own files (e.g. -O1)")
separate_arguments(TDL_BENCH_FLAGS_LIST UNIX_COMMAND "${TDL_BENCH_FLAGS}")

# Extra compile options of the areas that carry no signal path: the views,
# the shell, the edit commands, the hardware controller's pages, crash care
# and the settings (see tdl_shell_areas in CMakeLists.txt). The build of
# scripts/test and scripts/run (scripts/build-options) has them at -O1: the
# tests time none of their code, they compile in under half the time of -O3,
# and a frame's painting and text run in the GUI layer, which keeps the
# build's. A build configured by hand leaves them as the rest, so that the
# program and the frame-time benchmarks are built alike.
set(TDL_SHELL_FLAGS "" CACHE STRING "Extra compile options of the areas without a signal path (e.g. -O1)")
separate_arguments(TDL_SHELL_FLAGS_LIST UNIX_COMMAND "${TDL_SHELL_FLAGS}")

# ctest runs each GoogleTest program as a few shards rather than each test as
# a process of its own (see tdl_gtest in Areas.cmake); scripts/test turns it on.
option(TDL_CTEST_SHARDS "Run each test program as a few shards under ctest" OFF)

# The test programs' files compiled with one precompiled header of GoogleTest
# and the common standard headers, built once for all of them. scripts/test
# turns it on (ccache then needs CCACHE_SLOPPINESS=pch_defines,time_macros
# to keep caching these files, which scripts/test sets).
option(TDL_TEST_PCH "Compile the tests with a shared precompiled header" OFF)
