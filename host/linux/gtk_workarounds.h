// GTK's own switch and malloc's thresholds, which the program sets for
// itself where GTK's default picture costs far more than it is worth: on a
// machine whose OpenGL is drawn by the processor (Mesa's llvmpipe). Each
// choice says what it was measured on and how to tell when it can go
// (gtk_workarounds.cpp). GSK_RENDERER is an environment variable read by
// GTK, so both are chosen before GTK starts, and what the user has set is
// left as it is: GSK_RENDERER=ngl (or gl) in the environment brings back
// GTK's own renderer (and its OpenGL), GDK_DISABLE set at all leaves GTK's
// OpenGL as the user has it, and malloc's own variables its own thresholds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane::linux_shell {

struct GtkVersion {
  unsigned major = 0;
  unsigned minor = 0;
};

// What the machine offers for drawing.
enum class GlOffer { gpu, software };

// The value GSK_RENDERER is given, or "" where the program leaves it alone,
// whether glibc's malloc keeps freed window-sized blocks for the next
// frame, and the value GDK_DISABLE is given (GTK's own OpenGL off where
// nothing of GTK's draws with it), or "". Mesa's LP_NUM_THREADS was measured
// too and is not set: see gtk_workarounds.cpp.
struct RendererChoice {
  std::string gsk_renderer;
  bool keep_frame_memory = false;
  std::string gdk_disable;
  bool operator==(const RendererChoice&) const = default;
};

// The variables as the user's environment has them: nullptr when unset.
struct UserRendererSettings {
  const char* gsk_renderer = nullptr;
  const char* malloc_mmap_threshold = nullptr;  // MALLOC_MMAP_THRESHOLD_
  const char* malloc_trim_threshold = nullptr;  // MALLOC_TRIM_THRESHOLD_
  const char* glibc_tunables = nullptr;         // GLIBC_TUNABLES
  const char* gdk_disable = nullptr;            // GDK_DISABLE
};

RendererChoice choose_renderer(GtkVersion gtk, GlOffer offer, UserRendererSettings user);

// Whether Mesa can only draw in software here: the user forces it
// (LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER naming a software driver), or no
// GPU can be opened at all: no DRM render node (/dev/dri/renderD*), which
// Mesa's hardware drivers need, no NVIDIA device (/dev/nvidiactl), whose own
// driver needs none, and no WSL GPU (/dev/dxg, Mesa's d3d12 driver).
// `devices` are the names of /dev/dri's entries and of /dev's nvidia* and
// dxg ("renderD128", "card0", "nvidiactl").
GlOffer gl_offer(const char* libgl_always_software, const char* gallium_driver,
                 const std::vector<std::string>& devices);

// gl_offer for this machine and this process's environment.
GlOffer machine_gl_offer();

// Reads the machine and the environment, sets the chosen variables and
// malloc's thresholds. Call before gtk_init and before any thread is started
// that may read the environment: setenv races with getenv.
void choose_renderer_before_gtk();

}  // namespace orvane::linux_shell
