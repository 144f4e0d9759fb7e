// Linked into every test executable of a sanitizer build, so that CTest, a single
// test and an executable run by hand all see the same leak rules.
//
// fontconfig keeps its caches and the D-Bus library its connection data until the
// process ends and frees them never; the leak checker would otherwise fail every
// test that lays out text or connects to an X server. Leaks anywhere else still fail.

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}

// The list of suppressed leaks after every run would only repeat the two above.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
