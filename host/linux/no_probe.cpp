/*
 * Defines the probe hook as a no-op, leaving the view untouched.
 */
#include "probe.h"

namespace orvane::linux_shell {

void probe_web_view(WebKitWebView*) {}

}  // namespace orvane::linux_shell
