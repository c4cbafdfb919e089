// Which GL renderers count as software, from the names their drivers report.
#include <gtest/gtest.h>

#include "gl_renderer.h"

namespace {

struct Renderer {
  const char* name;
  bool software;
};

class SoftwareRenderer : public testing::TestWithParam<Renderer> {};

TEST_P(SoftwareRenderer, IsToldFromItsName) {
  EXPECT_EQ(orvane::linux_shell::is_software_renderer(GetParam().name), GetParam().software)
      << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, SoftwareRenderer,
    testing::Values(Renderer{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
                    Renderer{"softpipe", true},
                    Renderer{"Software Rasterizer", true},
                    Renderer{"zink (lavapipe (LLVM 15.0.6, 256 bits))", true},
                    Renderer{"D3D12 (Microsoft Basic Render Driver)", true},
                    Renderer{"LLVMPIPE (LLVM 19.1.7, 128 bits)", true},
                    Renderer{"", true},
                    Renderer{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
                    Renderer{"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
                    Renderer{"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
                    Renderer{"virgl (Intel(R) Iris(R) Xe Graphics)", false},
                    Renderer{"D3D12 (NVIDIA GeForce RTX 3060)", false}));

}  // namespace
