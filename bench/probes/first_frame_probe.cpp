// The start-up benchmark's probe build of the program (see first_frame_probe.h).
#include "first_frame_probe.h"

#include "probe.h"

namespace orvane::linux_shell {

void probe_web_view(WebKitWebView* view) { probe_first_frame(view); }

}  // namespace orvane::linux_shell
