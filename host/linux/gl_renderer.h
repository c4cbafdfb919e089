// Whether this display's OpenGL is drawn by the processor rather than a GPU.
#pragma once

#include <gdk/gdk.h>

#include <string>
#include <string_view>

namespace orvane::linux_shell {

// True for the renderer names of Mesa's and Microsoft's software
// rasterisers (llvmpipe, softpipe, swrast, lavapipe under zink, WSL's basic
// render driver). An empty name counts as software: no GL could be asked.
bool is_software_renderer(std::string_view gl_renderer);

// The GL_RENDERER string of a GL context made on `display`, or "" when the
// display offers no OpenGL.
std::string gl_renderer(GdkDisplay* display);

}  // namespace orvane::linux_shell
