// The sanitizer options every test program of the Sanitize build starts
// with, so that a program run by hand (`cd build-sanitize/tests &&
// ./test_core`) runs as it does under CTest; ASAN_OPTIONS, UBSAN_OPTIONS and
// LSAN_OPTIONS, read after them, add to them or override them.
//
// AddressSanitizer:
// - allocator_may_return_null=1: the tests hand the heap wrappers and the
//   readers sizes no allocator can give (a count read from a damaged file, a
//   size that overflows) and expect the refusal the game gives for a failed
//   allocation; by default ASan aborts the program instead
//   ("allocation-size-too-big").
// - detect_leaks=1: every leak fails the program (the default on this
//   platform, stated so that it stays on).
// - strict_string_checks=1: a string handed to the C library must end within
//   its block, not merely where the library stops reading.
// - intercept_tls_get_addr=0. The ASan runtime of GCC 12 notes each block of
//   dynamic thread-local storage (that of a library loaded with dlopen, such
//   as Mesa's GL driver) when a thread first asks for it, so that
//   LeakSanitizer scans it at exit. To find where the block starts it still
//   guesses after glibc 2.19, whose blocks were mmap'ed behind a header: a
//   block that lies 16 bytes past a page boundary is taken for one, and the
//   16 bytes before it are read as its start and size. Today's glibc takes
//   these blocks from malloc, so that "header" is whatever lies before the
//   block, and LeakSanitizer then scans a made-up range at exit and crashes
//   after the test passed ("Tracer caught signal 11 ... LeakSanitizer has
//   encountered a fatal error"; with ASAN_OPTIONS=verbosity=2 the runtime
//   says "glibc >=2.19 suspected" with the made-up range just before). Where
//   the GL driver's block lands changes from run to run with the order in
//   which llvmpipe's worker threads allocate, and between builds, hence an
//   abort now and then after whichever GL test: one run of a few hundred on
//   one day, 13 runs of the GL tests in 20 on another. With fewer worker
//   threads (LP_NUM_THREADS=0) the block still lands anywhere; without the
//   interception the runtime never guesses. The leak check stays on for
//   everything: the blocks are no roots of their own any more, but stay
//   reachable from the thread's static TLS, which is scanned, through
//   glibc's vector of the thread's blocks.
//
// UndefinedBehaviorSanitizer: print_stacktrace=1 says where a report came
// from; halt_on_error=1 stops at the first, as the build's
// -fno-sanitize-recover=all does for the checks compiled in.
//
// LeakSanitizer: report_objects=1 lists the addresses of the leaked blocks.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options()
{
    return "allocator_may_return_null=1:detect_leaks=1:strict_string_checks=1:"
           "intercept_tls_get_addr=0";
}

extern "C" __attribute__((used, visibility("default"))) const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_options()
{
    return "report_objects=1";
}
#endif
