// GLib, GIO and libsecret are not built with ThreadSanitizer: their own worker
// thread ("gdbus") and slice allocator look racy to it. Our code is still checked.
#define AIDRA_TSAN_SUPPRESS_GLIB
#include "../../support/TsanSuppressions.hpp"
