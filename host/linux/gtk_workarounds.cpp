#include "gtk_workarounds.h"

#include <gtk/gtk.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "gl_renderer.h"
#include "text.h"

namespace orvane::linux_shell {

namespace {

// Blocks below this size come from malloc's heap rather than from mmap of
// their own; glibc accepts no more than 32 MiB. A 1920x1080 frame is 8 MiB,
// 2560x1440 is 14 MiB, a 4K screen's 33 MiB stays with mmap. Freed memory at
// the heap's top is given back to the system only past twice as much.
constexpr int kFrameMmapThreshold = 32 << 20;
constexpr int kFrameTrimThreshold = 2 * kFrameMmapThreshold;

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

// Any of glibc's own ways to set the two thresholds.
bool user_set_heap(const UserRendererSettings& user) {
  if (user.malloc_mmap_threshold != nullptr || user.malloc_trim_threshold != nullptr) return true;
  const std::string_view tunables = user.glibc_tunables == nullptr ? "" : user.glibc_tunables;
  return tunables.find("glibc.malloc.mmap_threshold") != std::string_view::npos ||
         tunables.find("glibc.malloc.trim_threshold") != std::string_view::npos;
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

GlOffer machine_gl_offer() {
  return gl_offer(g_getenv("LIBGL_ALWAYS_SOFTWARE"), g_getenv("GALLIUM_DRIVER"), device_names());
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
//   Debian 12, GTK 4.8.3, Mesa 22.3.6 (bench/frame-cost.mjs on the welcome
//   screen, a quiet machine): GL costs the UI process 28-35 ms of processor
//   time per presented frame. 16-19 ms of it are llvmpipe's threads
//   drawing one textured quad over the whole window (Gallium's counters:
//   4 primitives and 2.44 million fragments a frame for 2.07 million
//   pixels); GTK 4.8 cannot draw less of the web view's picture. About
//   2 ms were the kernel faulting in and zeroing fresh window-sized blocks,
//   because malloc handed each frame's 8 MiB to mmap and back: keeping
//   them in the heap (kFrameMmapThreshold) cut that to 0.6 ms, the still
//   screen from 190% to 170-177% of a core, and in main play the p99 frame
//   from 23 to 21 ms at scale 1 (34 to 29 ms at scale 2) and the press
//   delay from 20 to 15 ms. Cairo spent 80% of its 17 ms a frame in those
//   faults and presented 46 frames a second; with the blocks kept, 10 ms
//   and 60 frames a second (the still screen at 60% of a core), but main
//   play still lost frames: median/p99 20/29 ms against GL's 16/21 at
//   scale 1, 33/47 against 21/29 at scale 2. So GTK before 4.18 keeps its
//   own renderer. Four llvmpipe threads (LP_NUM_THREADS=4) cost 133-144%
//   against 166-170% on the still screen at the same 60 frames, but a 4K
//   screen draws four times the pixels with them, which was not measured,
//   so none is set. The reaction chain (bench/reaction-latency.mjs, the
//   game's start-up squares, medians of 30) under NGL, Cairo and GTK's
//   older GL renderer: a blue square on the screen 22.0, 23.8 and 21.1 ms
//   after its frame at scale 1, 32.2, 43.6 and 31.5 ms at scale 2; press to
//   handler 4.6, 14.1 and 9.8 ms, and 23.3, 30.1 and 22.6 ms. Cairo would
//   keep the UI process 85 MiB smaller (161 against 246 MiB on the welcome
//   screen; its heap 19 against 86 MiB), but loses frames and adds to every
//   verdict.
//   Debian 13 with Cairo: the UI process spent 2.2-2.4 ms a frame on the
//   welcome screen with malloc's own thresholds and with the blocks kept
//   alike (kernel 0.4 ms), and kept 11-19 MB more with them, so GTK 4.18
//   and later keep malloc's own. GTK 4.10 to 4.16 were not measured; they
//   keep GTK's GL renderers, where the blocks were measured to help.
//   Debian 13, GTK's own OpenGL under Cairo: GTK still set up OpenGL at
//   start-up, before the web view existed (LD_DEBUG=files: libepoxy loading
//   libGLX and libGLESv2 into the UI process), which nothing of its Cairo
//   drawing uses. With GDK_DISABLE=gl the program reached its first frame
//   in 0.932 and 0.954 of the time (bench/startup-bench.mjs --try
//   GDK_DISABLE=gl, medians of 9 and 15), its UI process 6% smaller;
//   WebKit's own EGL display keeps Mesa's driver in that process either
//   way. It goes with the Cairo renderer.
// A real GPU keeps GTK's own renderer.
// The renderer can go when, on such a machine, `node bench/idle-cpu.mjs
// --env GSK_RENDERER=ngl` costs no more than with GSK_RENDERER=cairo and
// bench/frame-pacing.mjs shows the same frames both ways; the kept blocks
// when bench/frame-cost.mjs shows no page faults of note without them. The
// user turns the one off by setting GSK_RENDERER (ngl is GTK's own choice),
// the other by setting malloc's thresholds (MALLOC_MMAP_THRESHOLD_,
// MALLOC_TRIM_THRESHOLD_ or glibc.malloc.* in GLIBC_TUNABLES). GTK's OpenGL
// stays on where the user sets GSK_RENDERER or GDK_DISABLE (to anything,
// even empty).
RendererChoice choose_renderer(GtkVersion gtk, GlOffer offer, UserRendererSettings user) {
  RendererChoice choice;
  if (offer != GlOffer::software || gtk.major != 4) return choice;
  if (gtk.minor >= 18) {
    // Its Cairo renderer did as well with malloc's own thresholds.
    if (user.gsk_renderer == nullptr) {
      choice.gsk_renderer = "cairo";
      if (user.gdk_disable == nullptr) choice.gdk_disable = "gl";
    }
  } else {
    choice.keep_frame_memory = !user_set_heap(user);
  }
  return choice;
}

void choose_renderer_before_gtk() {
  const UserRendererSettings user{g_getenv("GSK_RENDERER"), g_getenv("MALLOC_MMAP_THRESHOLD_"),
                                  g_getenv("MALLOC_TRIM_THRESHOLD_"), g_getenv("GLIBC_TUNABLES"),
                                  g_getenv("GDK_DISABLE")};
  const GtkVersion gtk{gtk_get_major_version(), gtk_get_minor_version()};
  // The devices are read only where they decide: not where the user chose
  // everything there is to choose.
  if (choose_renderer(gtk, GlOffer::software, user) == RendererChoice{}) return;
  const RendererChoice choice = choose_renderer(gtk, machine_gl_offer(), user);
  if (!choice.gsk_renderer.empty()) g_setenv("GSK_RENDERER", choice.gsk_renderer.c_str(), TRUE);
  if (!choice.gdk_disable.empty()) g_setenv("GDK_DISABLE", choice.gdk_disable.c_str(), TRUE);
  if (choice.keep_frame_memory) {
    mallopt(M_MMAP_THRESHOLD, kFrameMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kFrameTrimThreshold);
  }
}

}  // namespace orvane::linux_shell
