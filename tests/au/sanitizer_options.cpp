// Address-checker options for this program (sanitizer builds only). Hosted
// plug-ins and the libraries they bring are loaded and unloaded here beside
// many libraries with thread-local data; the checker's own tracking of
// dynamically allocated thread-local blocks then holds stale entries, and
// the leak scan at exit crashes on them. Static thread-local data, stacks
// and globals are still scanned, and every access is still checked.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
