// The SDK's version macros, for the compile check of host/macos/shell.mm.
// An SDK defines __MAC_x_y only for the versions up to its own and sets
// __MAC_OS_X_VERSION_MAX_ALLOWED to its own version unless the build gives
// one (Availability.h and AvailabilityInternal.h, opensource.apple.com);
// an interface newer than the SDK is not declared at all. ORVANE_MACOS_SDK
// names the SDK these declarations stand in for, as MMmmpp: 150200 is the
// macOS 15.2 SDK (Xcode 16.2), 140000 the macOS 14.0 SDK (Xcode 15.0). The
// declarations in AppKit/ and WebKit/ of an interface newer than macOS 11
// are left out when that SDK lacks it.
#pragma once

#ifndef ORVANE_MACOS_SDK
#define ORVANE_MACOS_SDK 150200
#endif

// Only the version the shell names.
#if ORVANE_MACOS_SDK >= 150200
#define __MAC_15_2 150200
#endif

#ifndef __MAC_OS_X_VERSION_MAX_ALLOWED
#define __MAC_OS_X_VERSION_MAX_ALLOWED ORVANE_MACOS_SDK
#endif
