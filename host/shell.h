// The one interface between the platform-neutral core and a desktop shell.
// host/linux/shell.cpp (GTK 4 and WebKitGTK 6.0) and host/macos/shell.mm implement it.
#pragma once

#include <stdexcept>

#include "app_config.h"

namespace orvane {

// The exit status of a program that could not start, or whose shell gave up
// on a web view that kept dying.
inline constexpr int kFailureExitStatus = 101;

// Raised by a shell when the application cannot be built (no display, no
// web-view runtime); main() reports it and exits with kFailureExitStatus.
struct ShellError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Builds the application, opens the window of `context.config.window`, serves
// its requests through `context.handler` and runs the event loop on the
// calling (main) thread. Returns the process exit status: 0 on quit or close.
int run_shell(const AppContext& context);

}  // namespace orvane
