#pragma once
// Include from exactly one source file of a test program. ThreadSanitizer cannot see the
// synchronisation inside libraries not built with it: OpenSSL's own locks, and the atomic
// reference count of std::exception_ptr in libstdc++ (an error read on one thread and
// released last on another). Reports through those frames are left out, and only those.
// A program that also talks to the Secret Service defines AIDRA_TSAN_SUPPRESS_GLIB first:
// GLib's own worker thread ("gdbus") and slice allocator look racy to it as well.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libcrypto.so\n"
           "race:libssl.so\n"
           "race:std::__exception_ptr::exception_ptr::_M_release\n"
#ifdef AIDRA_TSAN_SUPPRESS_GLIB
           "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libgio-2.0.so.0\n"
           "called_from_lib:libgobject-2.0.so.0\n"
           "called_from_lib:libsecret-1.so.0\n"
           "race:libglib-2.0.so.0\n"
           "race:libgio-2.0.so.0\n"
           "race:libgobject-2.0.so.0\n"
           "race:libsecret-1.so.0\n"
#endif
        ;
}
