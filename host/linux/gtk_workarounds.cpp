#include "gtk_workarounds.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "gl_renderer.h"
#include "text.h"

namespace orvane::linux_shell {

namespace {

bool truthy(const char* value) {
  if (value == nullptr) return false;
  const std::string_view v = value;
  return !v.empty() && v != "0" && !ascii_iequals(v, "false") && !ascii_iequals(v, "no");
}

std::vector<std::string> device_names() {
  std::vector<std::string> names;
  std::error_code error;
  for (const char* folder : {"/dev/dri", "/dev"}) {
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
      std::string name = it->path().filename().string();
      if (folder == std::string_view("/dev/dri") || name.starts_with("nvidia") || name == "dxg")
        names.push_back(std::move(name));
    }
    error.clear();
  }
  return names;
}

}  // namespace

GlOffer gl_offer(const char* libgl_always_software, const char* gallium_driver,
                 const std::vector<std::string>& devices) {
  if (truthy(libgl_always_software)) return GlOffer::software;
  // A driver name, not a renderer string, but Mesa's software drivers go by
  // the names the renderer check knows.
  if (gallium_driver != nullptr && *gallium_driver != '\0' && is_software_renderer(gallium_driver))
    return GlOffer::software;
  const bool gpu = std::any_of(devices.begin(), devices.end(), [](const std::string& name) {
    return name.starts_with("renderD") || name == "nvidiactl" || name == "dxg";
  });
  return gpu ? GlOffer::gpu : GlOffer::software;
}

// Measured without a GPU (Mesa's llvmpipe; Xvfb at 1920x1080 and, for the
// game, 2560x1440 at scale 2; 15 shared cores), with bench/idle-cpu.mjs and
// bench/frame-pacing.mjs. GTK's GL renderers draw the whole window on the
// processor for every frame the web view presents, and even the welcome
// screen's two pulsing hints present 60 frames a second.
//   Debian 13, GTK 4.18.6, Mesa 25.0.7, NGL (GTK's default) against Cairo:
//   still screens, all the program's processes, 43-47% of a core against
//   20%, both 60 frames a second; main play at scale 1 p99 frame 35 ms
//   against 22 ms (median 17 ms both), at scale 2 61 ms against 25 ms
//   (median 23 against 20); press to handler 16.8 ms against 8.6 ms; UI
//   process 53% against 17%. Vulkan (lavapipe) cost 65-70% on still
//   screens. A program's first leave from full screen (tests/host/window.test.mjs,
//   "leaving full screen") showed the full-screen picture cut to the window
//   for 1.9 s in 1 of 6 runs under NGL (0.2 to 0.4 s in the others), for
//   1.6 s and 0.55 s in 2 runs under Vulkan, and the right layout within
//   0.06 to 0.17 s in 5 runs under Cairo.
//   Debian 12, GTK 4.8.3, Mesa 22.3.6: Cairo cost less (still screens 84%
//   against GL's 194%) but presented fewer frames: 33-36 a second on still
//   screens against 58, main play median 31 ms against 19 ms at scale 1 and
//   58 ms against 30 ms at scale 2. GTK before 4.18 keeps its own renderer.
//   Fewer llvmpipe threads (LP_NUM_THREADS) lost frames at 1 and 2; at 4
//   they looked 12-15% cheaper with the same frames, but a repeat under a
//   higher load could not tell them from the default, so none is set.
// A real GPU keeps GTK's own renderer.
// It can go when, on such a machine, `node bench/idle-cpu.mjs --env
// GSK_RENDERER=ngl` costs no more than with GSK_RENDERER=cairo and
// bench/frame-pacing.mjs shows the same frames both ways. The user turns it
// off by setting GSK_RENDERER (ngl is GTK's own choice).
RendererChoice choose_renderer(GtkVersion gtk, GlOffer offer, UserRendererSettings user) {
  RendererChoice choice;
  if (offer != GlOffer::software || user.gsk_renderer != nullptr) return choice;
  if (gtk.major == 4 && gtk.minor >= 18) choice.gsk_renderer = "cairo";
  return choice;
}

void choose_renderer_before_gtk() {
  const UserRendererSettings user{g_getenv("GSK_RENDERER")};
  const GtkVersion gtk{gtk_get_major_version(), gtk_get_minor_version()};
  // The devices are read only where they decide: not for a renderer the user
  // chose, nor for a GTK that keeps its own whatever the machine offers.
  if (choose_renderer(gtk, GlOffer::software, user).gsk_renderer.empty()) return;
  const GlOffer offer =
      gl_offer(g_getenv("LIBGL_ALWAYS_SOFTWARE"), g_getenv("GALLIUM_DRIVER"), device_names());
  const RendererChoice choice = choose_renderer(gtk, offer, user);
  if (!choice.gsk_renderer.empty()) g_setenv("GSK_RENDERER", choice.gsk_renderer.c_str(), TRUE);
}

}  // namespace orvane::linux_shell
