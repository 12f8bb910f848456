// The transparency stage on llvmpipe (validation and synchronisation validation on): the passes
// a frame records with the side-buffer levels they bind, and what reaches the target.

#include "transparency_frame.hpp"

#include <gtest/gtest.h>

namespace qx::core::passes {
namespace {

using gpu_assets::BlendMode;
using testing::BlendRect;
using testing::Pixel;
using testing::rgba;
using testing::TransparencyFrame;
using transparency::TransparencyPassRecord;
using Labels = std::vector<std::string>;

constexpr Pixel WHITE{255, 255, 255, 255};

void expect_near(Pixel got, Pixel want, int tolerance = 1) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << "channel " << c;
}

TEST(TransparencyPasses, OneElementOverThePageCompositesPerSample) {
    TransparencyFrame f;
    f.solid_page({0, 0, 64, 64}, rgba(255, 255, 255));
    f.add({{{0, 0, 32, 32}, 2, BlendMode::Normal, rgba(128, 0, 0, 128)}});
    EXPECT_EQ(f.settle(), (Labels{"VitrelOpaquePass", "VitrelTransparentTextureToBufferPass",
                                  "VitrelTransparentGeometryPass", "VitrelTransparentBufferToTexturePass",
                                  "VitrelOutputPass"}));
    expect_near(f.at(8, 8), {255, 127, 127, 255});
    EXPECT_EQ(f.at(40, 40), WHITE);
    EXPECT_EQ(f.traced_frame(), (std::vector<TransparencyPassRecord>{
                                    {"VitrelTransparentTextureToBufferPass", 0, {0}, 0, 1, false},
                                    {"VitrelTransparentGeometryPass", 0, {0, -1}, 0, 1, false},
                                    {"VitrelTransparentBufferToTexturePass", 0, {0}, 0, 1, false}}));
    f.validation.check();
}

}  // namespace
}  // namespace qx::core::passes
