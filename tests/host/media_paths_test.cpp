// Where the program looks for its GStreamer plugin, in the build and install
// trees, and how it adds itself to the web process's environment.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "media_paths.h"

namespace fs = std::filesystem;

namespace {

struct Layout {
  const char* name;
  const char* program;        // relative to a scratch root
  const char* plugin_folder;  // created when not empty
  const char* expected;       // relative to the scratch root
};

class PluginFolder : public testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("orvane-media-paths-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + GetParam().name);
    fs::remove_all(root_);
    fs::create_directories((root_ / GetParam().program).parent_path());
    if (*GetParam().plugin_folder != '\0') fs::create_directories(root_ / GetParam().plugin_folder);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_P(PluginFolder, FollowsTheTree) {
  const Layout& layout = GetParam();
  EXPECT_EQ(orvane::linux_shell::plugin_folder_for(root_ / layout.program),
            (root_ / layout.expected).lexically_normal());
}

INSTANTIATE_TEST_SUITE_P(
    Trees, PluginFolder,
    testing::Values(
        Layout{"build", "host/orvane-system", "host/gstreamer-1.0", "host/gstreamer-1.0"},
        Layout{"install", "usr/bin/orvane-system", "usr/lib/orvane-system/gstreamer-1.0",
               "usr/lib/orvane-system/gstreamer-1.0"},
        // Nothing beside the program: the install location, even if it is missing.
        Layout{"bare", "opt/bin/orvane-system", "", "opt/lib/orvane-system/gstreamer-1.0"}),
    [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

TEST(PluginPath, OurFolderFirstAndTheUsersKept) {
  struct Case {
    const char* current;
    std::string expected;
  };
  for (const Case& c : {
           Case{nullptr, "/app/gst"},
           Case{"", "/app/gst"},
           Case{"/opt/gst-extra", "/app/gst:/opt/gst-extra"},
           Case{"/a:/b", "/app/gst:/a:/b"},
       }) {
    EXPECT_EQ(orvane::linux_shell::with_plugin_folder("/app/gst", c.current), c.expected)
        << (c.current ? c.current : "(unset)");
  }
}

TEST(AllowedProtocols, OurSchemeAddedOnceAndTheUsersKept) {
  struct Case {
    const char* current;
    std::string expected;
  };
  for (const Case& c : {
           Case{nullptr, "orvane"}, Case{"", "orvane"}, Case{" , ", "orvane"},
           Case{"rtsp", "rtsp,orvane"}, Case{"rtsp, ftp ", "rtsp, ftp ,orvane"},
           Case{"orvane", "orvane"}, Case{"rtsp, Orvane ,ftp", "rtsp, Orvane ,ftp"},
           Case{"orvanex,xorvane", "orvanex,xorvane,orvane"},
           Case{"rtsp;orvane", "rtsp;orvane,orvane"},  // WebKit splits at commas only
       }) {
    EXPECT_EQ(orvane::linux_shell::with_allowed_protocol(c.current, "orvane"), c.expected)
        << (c.current ? c.current : "(unset)");
  }
}

}  // namespace
