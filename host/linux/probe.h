// The one place where a benchmark's build of the program looks inside it.
// Every program links exactly one definition of this hook: the shipped
// program and the tests' fixture the empty one of no_probe.cpp, the probe
// builds one of bench/probes/ (the first painted frame, every animation
// frame). So the shell has no build variants of its own, and the program
// that ships holds no probe code.
#pragma once

#include <webkit/webkit.h>

namespace orvane::linux_shell {

// Called once for the web view, after the shell's own settings and handlers
// and before the view starts loading.
void probe_web_view(WebKitWebView* view);

}  // namespace orvane::linux_shell
