// Which WebKit workarounds a web view gets, from WebKitGTK's version, the
// display's GL and what the user has set in WebKit's own variables.
#include <gtest/gtest.h>

#include "webkit_workarounds.h"

namespace {

using orvane::linux_shell::asks_gl_renderer;
using orvane::linux_shell::choose_webkit_workarounds;
using orvane::linux_shell::GlOffer;
using orvane::linux_shell::UserWebKitSettings;
using orvane::linux_shell::WebKitChoice;
using orvane::linux_shell::WebKitVersion;

constexpr WebKitVersion kDebian12{2, 50};
constexpr WebKitVersion kDebian13{2, 54};
constexpr WebKitChoice kBoth{true, true};
constexpr WebKitChoice kCanvasOnly{true, false};
constexpr WebKitChoice kCompositingOnly{false, true};
constexpr WebKitChoice kLeftAlone{false, false};

UserWebKitSettings skia(const char* value) {
  return {value, nullptr};
}
UserWebKitSettings compositing(const char* value) {
  return {nullptr, value};
}

TEST(WebKitWorkarounds, ApplyWhereMeasuredUnlessTheUserChose) {
  struct Case {
    const char* what;
    WebKitVersion webkit;
    bool software_gl;
    UserWebKitSettings user;
    WebKitChoice expected;
  };
  const Case cases[] = {
      {"WebKitGTK 2.50, software GL", kDebian12, true, {}, kBoth},
      {"WebKitGTK 2.50, a GPU", kDebian12, false, {}, kCanvasOnly},
      {"WebKitGTK 2.54, software GL: six runs are too few", kDebian13, true, {}, kBoth},
      {"WebKitGTK 2.54, a GPU", kDebian13, false, {}, kCanvasOnly},
      {"WebKitGTK 2.46, the first with Skia's canvas", WebKitVersion{2, 46}, true, {}, kBoth},
      {"WebKitGTK 2.44, before Skia", WebKitVersion{2, 44}, true, {}, kLeftAlone},
      {"a WebKitGTK other than 2", WebKitVersion{3, 0}, true, {}, kLeftAlone},
      {"the user's WEBKIT_SKIA_ENABLE_CPU_RENDERING=0 asks for the GPU canvas", kDebian12, false,
       skia("0"), kLeftAlone},
      {"the user's WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 paints all on the CPU", kDebian12, true,
       skia("1"), kCompositingOnly},
      {"the user's WEBKIT_FORCE_COMPOSITING_MODE=1 keeps GL compositing", kDebian12, true,
       compositing("1"), kCanvasOnly},
      {"the user's WEBKIT_FORCE_COMPOSITING_MODE=0 is no choice, as for WebKit", kDebian12, true,
       compositing("0"), kBoth},
      {"the user's empty WEBKIT_FORCE_COMPOSITING_MODE counts as set, as for WebKit", kDebian12,
       true, compositing(""), kCanvasOnly},
      {"both of the user's switches", kDebian13, true, UserWebKitSettings{"0", "1"}, kLeftAlone},
  };
  for (const Case& c : cases) {
    const WebKitChoice choice = choose_webkit_workarounds(c.webkit, c.software_gl, c.user);
    EXPECT_EQ(choice.canvas_on_cpu, c.expected.canvas_on_cpu) << c.what;
    EXPECT_EQ(choice.composite_without_gl, c.expected.composite_without_gl) << c.what;
  }
}

// The GL context made to ask for the renderer costs the start-up its time
// and the UI process Mesa's driver, so it is made only where its answer
// could change the choice.
TEST(WebKitWorkarounds, AskTheGlOnlyWhereItDecides) {
  struct Case {
    const char* what;
    WebKitVersion webkit;
    GlOffer offer;
    UserWebKitSettings user;
    bool asks;
  };
  const Case cases[] = {
      {"no GPU: the GL can only be software", kDebian13, GlOffer::software, {}, false},
      {"no GPU, WebKitGTK 2.50", kDebian12, GlOffer::software, {}, false},
      {"a GPU, whose driver may still be a software one", kDebian13, GlOffer::gpu, {}, true},
      {"a GPU, the user's WEBKIT_FORCE_COMPOSITING_MODE=1 keeps GL compositing anyway", kDebian13,
       GlOffer::gpu, compositing("1"), false},
      {"a GPU, WebKitGTK before Skia, left alone whatever its GL",
       WebKitVersion{2, 44},
       GlOffer::gpu,
       {},
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asks_gl_renderer(c.webkit, c.offer, c.user), c.asks) << c.what;
  }
}

}  // namespace
