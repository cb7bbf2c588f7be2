// Whether this build runs under AddressSanitizer, the same with every
// compiler: GCC says so with __SANITIZE_ADDRESS__, clang through
// __has_feature(address_sanitizer).
//
// Compile-time only: any thread, allocates and locks nothing.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TDL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TDL_SANITIZED 1
#endif
#endif
