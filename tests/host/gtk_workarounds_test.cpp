// Which renderer the program picks for GTK, from GTK's version, what the
// machine offers and what the user has set.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "gtk_workarounds.h"

namespace {

using orvane::linux_shell::choose_renderer;
using orvane::linux_shell::gl_offer;
using orvane::linux_shell::GlOffer;
using orvane::linux_shell::GtkVersion;
using orvane::linux_shell::RendererChoice;
using orvane::linux_shell::UserRendererSettings;

struct Case {
  const char* what;
  GtkVersion gtk;
  GlOffer offer;
  UserRendererSettings user;
  RendererChoice expected;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.what;
}

class RendererChoiceTable : public testing::TestWithParam<Case> {};

TEST_P(RendererChoiceTable, PicksWhatWasMeasuredCheapest) {
  const Case& c = GetParam();
  const RendererChoice choice = choose_renderer(c.gtk, c.offer, c.user);
  EXPECT_EQ(choice.gsk_renderer, c.expected.gsk_renderer) << c.what;
  EXPECT_EQ(choice.keep_frame_memory, c.expected.keep_frame_memory) << c.what;
  EXPECT_EQ(choice.gdk_disable, c.expected.gdk_disable) << c.what;
}

constexpr GtkVersion kDebian12{4, 8};
constexpr GtkVersion kDebian13{4, 18};
const RendererChoice kCairo{"cairo", false, "gl"};
const RendererChoice kCairoWithGtkGl{"cairo", false, ""};
const RendererChoice kMemoryOnly{"", true, ""};
const RendererChoice kLeftAlone{"", false, ""};

// The user's settings: GSK_RENDERER, then malloc's two variables and GLIBC_TUNABLES.
UserRendererSettings renderer(const char* name) {
  return {name};
}
UserRendererSettings heap(const char* mmap, const char* trim, const char* tunables) {
  return {nullptr, mmap, trim, tunables};
}
UserRendererSettings gdk_disable(const char* value) {
  return {nullptr, nullptr, nullptr, nullptr, value};
}

INSTANTIATE_TEST_SUITE_P(
    Machines, RendererChoiceTable,
    testing::Values(
        Case{"GTK 4.8, software GL", kDebian12, GlOffer::software, {}, kMemoryOnly},
        Case{"GTK 4.16, software GL: its renderers not measured",
             GtkVersion{4, 16},
             GlOffer::software,
             {},
             kMemoryOnly},
        Case{"GTK 4.20, software GL", GtkVersion{4, 20}, GlOffer::software, {}, kCairo},
        Case{"GTK 4.18, software GL", kDebian13, GlOffer::software, {}, kCairo},
        Case{"GTK 4.8, a GPU", kDebian12, GlOffer::gpu, {}, kLeftAlone},
        Case{"GTK 4.18, a GPU", kDebian13, GlOffer::gpu, {}, kLeftAlone},
        Case{"GTK 4.18, software GL, the user's GSK_RENDERER=ngl", kDebian13, GlOffer::software,
             renderer("ngl"), kLeftAlone},
        Case{"GTK 4.18, software GL, the user's GSK_RENDERER=gl", kDebian13, GlOffer::software,
             renderer("gl"), kLeftAlone},
        Case{"GTK 4.18, software GL, the user's empty GSK_RENDERER", kDebian13, GlOffer::software,
             renderer(""), kLeftAlone},
        Case{"GTK 4.8, software GL, the user's GSK_RENDERER=cairo", kDebian12, GlOffer::software,
             renderer("cairo"), kMemoryOnly},
        Case{"GTK 4.18, a GPU, the user's GSK_RENDERER=vulkan", kDebian13, GlOffer::gpu,
             renderer("vulkan"), kLeftAlone},
        Case{"GTK 4.18, software GL, the user's GSK_RENDERER=cairo keeps GTK's GL", kDebian13,
             GlOffer::software, renderer("cairo"), kLeftAlone},
        Case{"GTK 4.18, software GL, the user's GDK_DISABLE=vulkan", kDebian13, GlOffer::software,
             gdk_disable("vulkan"), kCairoWithGtkGl},
        Case{"GTK 4.18, software GL, the user's empty GDK_DISABLE", kDebian13, GlOffer::software,
             gdk_disable(""), kCairoWithGtkGl},
        Case{"GTK 4.8, software GL, the user's GDK_DISABLE", kDebian12, GlOffer::software,
             gdk_disable("vulkan"), kMemoryOnly},
        Case{"GTK 4.8, software GL, the user's MALLOC_MMAP_THRESHOLD_", kDebian12,
             GlOffer::software, heap("131072", nullptr, nullptr), kLeftAlone},
        Case{"GTK 4.8, software GL, the user's MALLOC_TRIM_THRESHOLD_", kDebian12,
             GlOffer::software, heap(nullptr, "0", nullptr), kLeftAlone},
        Case{"GTK 4.8, software GL, the user's glibc.malloc.trim_threshold among others", kDebian12,
             GlOffer::software,
             heap(nullptr, nullptr, "glibc.malloc.arena_max=2:glibc.malloc.trim_threshold=4096"),
             kLeftAlone},
        Case{"GTK 4.8, software GL, other tunables only", kDebian12, GlOffer::software,
             heap(nullptr, nullptr, "glibc.malloc.arena_max=2"), kMemoryOnly},
        Case{"GTK 4.18, software GL, the user's MALLOC_MMAP_THRESHOLD_", kDebian13,
             GlOffer::software, heap("131072", nullptr, nullptr), kCairo},
        Case{"a GTK other than 4, software GL",
             GtkVersion{5, 0},
             GlOffer::software,
             {},
             kLeftAlone}));

struct Offer {
  const char* what;
  const char* libgl_always_software;
  const char* gallium_driver;
  std::vector<std::string> devices;
  GlOffer expected;
};

std::ostream& operator<<(std::ostream& out, const Offer& o) {
  return out << o.what;
}

class GlOfferTable : public testing::TestWithParam<Offer> {};

TEST_P(GlOfferTable, IsToldFromDevicesAndMesasSwitches) {
  const Offer& o = GetParam();
  EXPECT_EQ(gl_offer(o.libgl_always_software, o.gallium_driver, o.devices), o.expected) << o.what;
}

INSTANTIATE_TEST_SUITE_P(
    Machines, GlOfferTable,
    testing::Values(
        Offer{
            "no /dev/dri at all (a server, a container)", nullptr, nullptr, {}, GlOffer::software},
        Offer{"a display-only device (simpledrm)",
              nullptr,
              nullptr,
              {"card0", "by-path"},
              GlOffer::software},
        Offer{"a render node", nullptr, nullptr, {"card0", "renderD128"}, GlOffer::gpu},
        Offer{"NVIDIA's driver without nvidia-drm",
              nullptr,
              nullptr,
              {"nvidia0", "nvidiactl"},
              GlOffer::gpu},
        Offer{"WSL's GPU", nullptr, nullptr, {"dxg"}, GlOffer::gpu},
        Offer{"LIBGL_ALWAYS_SOFTWARE=1 beside a render node",
              "1",
              nullptr,
              {"renderD128"},
              GlOffer::software},
        Offer{"LIBGL_ALWAYS_SOFTWARE=true", "true", nullptr, {"renderD128"}, GlOffer::software},
        Offer{"LIBGL_ALWAYS_SOFTWARE=0 keeps the GPU", "0", nullptr, {"renderD128"}, GlOffer::gpu},
        Offer{
            "LIBGL_ALWAYS_SOFTWARE empty keeps the GPU", "", nullptr, {"renderD128"}, GlOffer::gpu},
        Offer{"GALLIUM_DRIVER=llvmpipe", nullptr, "llvmpipe", {"renderD128"}, GlOffer::software},
        Offer{"GALLIUM_DRIVER=softpipe", nullptr, "softpipe", {"renderD128"}, GlOffer::software},
        Offer{"GALLIUM_DRIVER=zink keeps the GPU", nullptr, "zink", {"renderD128"}, GlOffer::gpu}));

}  // namespace
