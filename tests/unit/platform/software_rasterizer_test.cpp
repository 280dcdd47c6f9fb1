// Which OpenGL rasterizers draw on the CPU: those the window gives up for SDL's software renderer.
#include <gtest/gtest.h>

#include <string>

#include "platform/display/scaled_window.h"

namespace {

TEST(SoftwareRasterizer, MesasCpuRasterizersAreKnownByTheirNames) {
    const struct {
        std::string name;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"SWR (LLVM 12.0.0, 256 bits)", true},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& [name, software] : cases) {
        EXPECT_EQ(is_software_rasterizer(name), software) << name;
    }
}

}  // namespace
