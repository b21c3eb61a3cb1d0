// Linked into every program of the sanitizer build, so that a run by hand is judged as the tests
// judge it. A leak inside libdbus is the system's, not ours: it keeps what SDL's X11 start makes it
// allocate. A leak of ours is still reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

// SDL unloads the GL driver behind the window's framebuffer when the window goes, and what the
// driver still held would be reported as leaked from an unknown module, which no suppression can
// name. Libraries stay loaded to the end instead, their memory reachable from them.
extern "C" int dlclose(void*) {
    return 0;
}
