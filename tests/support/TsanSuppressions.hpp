#pragma once
// Include from exactly one source file of a test program. ThreadSanitizer cannot see the
// synchronisation inside libraries not built with it: OpenSSL's own locks, and the atomic
// reference count of std::exception_ptr in libstdc++ (an error read on one thread and
// released last on another). Reports through those frames are left out, and only those.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libcrypto.so\n"
           "race:libssl.so\n"
           "race:std::__exception_ptr::exception_ptr::_M_release\n";
}
