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

if(TDL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The program, the tests and the benchmarks are built alike, optimised as the
# benchmark figures are measured, with debug information.
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O3 -g -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O3 -g -DNDEBUG")
