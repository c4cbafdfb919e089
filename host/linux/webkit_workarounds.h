// WebKitGTK settings that work around faults of the engine itself, each in a
// function of its own that says what it was measured on and how to tell when
// it can go. The shell applies them all to a new web view's settings.
#pragma once

#include <gdk/gdk.h>
#include <webkit/webkit.h>

namespace orvane::linux_shell {

// Every workaround below, for a web view on `display`.
void apply_webkit_workarounds(WebKitSettings* settings, GdkDisplay* display);

// The 2D canvas drawn by Skia on the CPU instead of on GL.
void draw_canvas_on_cpu(WebKitSettings* settings);

// No GL compositing where GL is Mesa's (or another) software rasteriser.
void composite_without_software_gl(WebKitSettings* settings, GdkDisplay* display);

}  // namespace orvane::linux_shell
