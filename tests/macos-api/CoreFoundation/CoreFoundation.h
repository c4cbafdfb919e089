// The Core Foundation declarations that host/macos/shell.mm uses, for its
// compile check on Linux. Written from Apple's documentation,
// developer.apple.com/documentation/corefoundation; see
// Foundation/Foundation.h.
#pragma once

// Core Foundation objects are plain C pointers, which ARC does not manage.
typedef const void* CFTypeRef;
typedef const struct __CFDictionary* CFDictionaryRef;

// Releases an object that a Create or Copy function returned; never NULL.
void CFRelease(CFTypeRef cf);
