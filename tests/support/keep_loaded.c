/* Loaded before every test program of the sanitizer pass: libraries opened
   at run time stay loaded until the process ends. A library that is closed
   takes its globals with it, and LeakSanitizer would then count what those
   globals still held as leaked (the GL driver behind a second window holds
   a few such blocks); kept loaded, they are seen as reachable, as they are.
   Any thread. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
