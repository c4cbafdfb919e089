// WebKitGTK settings that work around faults of the engine itself, each
// with what it was measured on and how to tell when it can go
// (webkit_workarounds.cpp). Each applies to the WebKitGTK versions it was
// measured on and after, until one is measured without the fault, and each
// gives way to the user's own choice in WebKit's variables:
// WEBKIT_SKIA_ENABLE_CPU_RENDERING set at all (0 asks Skia for the GPU, 1
// for the processor) leaves the canvas as WebKit has it, and
// WEBKIT_FORCE_COMPOSITING_MODE=1 keeps GL compositing.
#pragma once

#include <gdk/gdk.h>
#include <webkit/webkit.h>

#include "gtk_workarounds.h"

namespace orvane::linux_shell {

struct WebKitVersion {
  unsigned major = 0;
  unsigned minor = 0;
};

// Which workarounds a new web view gets.
struct WebKitChoice {
  bool canvas_on_cpu = false;         // the 2D canvas drawn by Skia on the CPU instead of GL
  bool composite_without_gl = false;  // the page composited without GL
  bool operator==(const WebKitChoice&) const = default;
};

// WebKit's own variables as the user's environment has them: nullptr when unset.
struct UserWebKitSettings {
  const char* skia_cpu_rendering = nullptr;  // WEBKIT_SKIA_ENABLE_CPU_RENDERING
  const char* force_compositing = nullptr;   // WEBKIT_FORCE_COMPOSITING_MODE
};

// `software_gl`: the display's OpenGL is a software rasteriser (Mesa's
// llvmpipe and the like, see gl_renderer.h).
WebKitChoice choose_webkit_workarounds(WebKitVersion webkit, bool software_gl,
                                       UserWebKitSettings user);

// Whether the display's GL renderer must be asked to choose: only where
// the choice depends on it and `offer` holds a GPU that could draw it.
bool asks_gl_renderer(WebKitVersion webkit, GlOffer offer, UserWebKitSettings user);

// Every workaround that applies, for a web view on `display`. The display's
// GL is asked for only where asks_gl_renderer says so.
void apply_webkit_workarounds(WebKitSettings* settings, GdkDisplay* display);

}  // namespace orvane::linux_shell
