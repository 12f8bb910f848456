/*
 * Opens a window and builds an instance, device and presentation surface for it before each test,
 * then takes them down and reports the validation log. Derived fixtures choose the title and size
 * and draw through device_ and surface_. Setup stops at the first failed step, so teardown copes
 * with members that were never filled.
 */
#pragma once
// A shown SDL window of a given size with a validated device and a surface on it; any validation
// message fails the test. Needs an X display (Xvfb in the test run).

#include "gpu_fixture.hpp"
#include "qx_gpu/surface.hpp"

#include <SDL2/SDL.h>

#include <memory>
#include <optional>

namespace qx::gpu::testing {

class WindowSurfaceTest : public ::testing::Test {
protected:
    // Only the title's pointer is kept, so the string must stay valid until SetUp has run.
    WindowSurfaceTest(const char* title, int width, int height)
        : title_(title), width_(width), height_(height) {}

    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow(title_, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width_, height_,
                                   SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        instance_ = make_validated_instance(validation_, true);
        auto adapter = choose_adapter(instance_, {}, PowerPreference::HighPerformance);
        ASSERT_TRUE(adapter.has_value());
        auto device = adapter->request_device(title_);
        ASSERT_TRUE(device.has_value()) << device.error().message;
        device_ = std::move(*device);
        auto surface = Surface::create(instance_, window_);
        ASSERT_TRUE(surface.has_value()) << surface.error().message;
        surface_ = std::move(*surface);
    }

    void TearDown() override {
        // The surface goes first, as it was made from the window; the device is released after its
        // work has finished, and the window is destroyed just before SDL shuts down.
        surface_.reset();
        if (device_) device_.poll(Device::PollMode::Wait);
        device_ = Device{};
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
        std::lock_guard lock(validation_->mutex);
        for (const auto& message : validation_->messages) ADD_FAILURE() << "validation: " << message;
    }

    const char* title_;
    int width_;
    int height_;
    std::shared_ptr<ValidationLog> validation_ = std::make_shared<ValidationLog>();
    SDL_Window* window_ = nullptr;
    Instance instance_;
    Device device_;
    std::optional<Surface> surface_;
};

}  // namespace qx::gpu::testing
