// Presenting to a real window (under Xvfb in the test run): frames are presented, present modes
// switch at run time, and the swapchain is recreated only in frames where something changed.

#include "window_surface_fixture.hpp"

#include <SDL2/SDL.h>

namespace qx::gpu::testing {
namespace {

class WindowSurface : public WindowSurfaceTest {
protected:
    WindowSurface() : WindowSurfaceTest("qx_gpu test", 320, 240) {}

    // One frame: configure (as the window shell does every frame), clear, present.
    void frame(const SurfaceConfiguration& configuration, Color color) {
        surface_->configure(device_, configuration);
        auto texture = surface_->get_current_texture();
        ASSERT_TRUE(texture.has_value()) << static_cast<int>(texture.error());
        EXPECT_EQ(texture->texture().size(), (Extent3d{configuration.width, configuration.height, 1}));
        CommandEncoder encoder = device_.create_command_encoder("frame");
        encoder.begin_render_pass({.label = "clear",
                                   .color_attachments = {{.view = texture->texture().create_view(),
                                                          .load = LoadOp::Clear,
                                                          .clear_value = color}}});
        device_.queue().submit({encoder.finish()});
        EXPECT_TRUE(texture->present().has_value());
    }

};

TEST_F(WindowSurface, PresentModesSwitchOnlyWhenTheModeReallyChanges) {
    SurfaceConfiguration configuration{.width = 320, .height = 240, .present_mode = PresentMode::Fifo};
    auto capabilities = surface_->capabilities(device_);
    ASSERT_FALSE(capabilities.formats.empty());
    configuration.format = capabilities.formats.front();

    struct Step {
        PresentMode requested;
        uint32_t width;
        uint32_t height;
    };
    const Step steps[] = {{PresentMode::Fifo, 320, 240},      {PresentMode::Immediate, 320, 240},
                          {PresentMode::Mailbox, 320, 240},   {PresentMode::Fifo, 320, 240},
                          {PresentMode::Fifo, 400, 300}};
    uint64_t expected_swapchains = 0;
    PresentMode previous_mode = PresentMode::Fifo;
    uint32_t previous_width = 0;
    for (const Step& step : steps) {
        if (step.width != previous_width) SDL_SetWindowSize(window_, static_cast<int>(step.width), static_cast<int>(step.height));
        configuration.present_mode = step.requested;
        configuration.width = step.width;
        configuration.height = step.height;
        const PresentMode resolved = surface_->resolve_present_mode(device_, step.requested);
        if (expected_swapchains == 0 || resolved != previous_mode || step.width != previous_width) ++expected_swapchains;
        for (int i = 0; i < 4; ++i) frame(configuration, {0.1 * i, 0.5, 0.2, 1.0});
        EXPECT_EQ(surface_->present_mode(), resolved);
        EXPECT_EQ(surface_->swapchain_count(), expected_swapchains)
            << "after requesting mode " << static_cast<int>(step.requested) << " at " << step.width;
        previous_mode = resolved;
        previous_width = step.width;
    }
    // Immediate is what the X11 driver offers; the fallback chain is exercised where it is not.
    EXPECT_GE(expected_swapchains, 3u);
}

}  // namespace
}  // namespace qx::gpu::testing
