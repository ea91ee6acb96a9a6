// For the builds with AddressSanitizer, whose runtime reads these before main.
//
// The runtime of clang 14 takes the bounds of a dynamic TLS block from memory in front of the block
// when the block starts 16 bytes into a page. A block of a library loaded with dlopen can start
// there, and the leak check at exit then scans a wild range and crashes, depending on nothing but
// the layout of the program. glibc allocates such blocks on the heap, where the leak check finds
// them without the interception.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
