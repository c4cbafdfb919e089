#include "gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>

#include "gobject_ptr.h"
#include "text.h"

namespace orvane::linux_shell {

bool is_software_renderer(std::string_view gl_renderer) {
  if (gl_renderer.empty()) return true;
  std::string lower(gl_renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
  constexpr std::array kSoftware = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                    "lavapipe", "basic render driver"};
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&](const char* name) { return lower.find(name) != std::string::npos; });
}

std::string gl_renderer(GdkDisplay* display) {
  GError* failure = nullptr;
  auto context = GRef<GdkGLContext>::adopt(gdk_display_create_gl_context(display, &failure));
  UniqueGError create_error(failure);
  if (!context) return {};
  failure = nullptr;
  const bool realized = gdk_gl_context_realize(context.get(), &failure);
  UniqueGError realize_error(failure);
  if (!realized) return {};
  gdk_gl_context_make_current(context.get());
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string renderer = name != nullptr ? name : "";
  gdk_gl_context_clear_current();
  return renderer;
}

}  // namespace orvane::linux_shell
