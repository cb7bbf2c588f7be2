// The object that carries the test programs' shared precompiled header
// (cmake/Areas.cmake, TDL_TEST_PCH); it defines nothing.
