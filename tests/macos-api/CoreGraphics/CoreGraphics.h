// The Core Graphics declarations that host/macos/shell.mm uses, for its
// compile check on Linux. Written from Apple's documentation,
// developer.apple.com/documentation/coregraphics; see
// Foundation/Foundation.h. The geometry types are declared there.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

// The caller's window server session, or NULL outside a Quartz GUI session
// or with the window server disabled; released with CFRelease.
CFDictionaryRef _Nullable CGSessionCopyCurrentDictionary(void)
    __attribute__((availability(macos, introduced = 10.3)));
