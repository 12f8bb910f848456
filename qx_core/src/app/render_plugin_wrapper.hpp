#pragma once
// Adds the framework's render plugin with the program's GPU settings and a wake-up of the event
// loop after every background pipeline compilation. Built at the render plugin's place in the
// default set, after the event loop (whose proxy it needs).

#include "qx_engine/app.hpp"
#include "qx_gpu/instance.hpp"

#include <vector>

namespace qx::core::app {

struct GpuSettings {
    std::vector<gpu::Backend> backends;  // tried in this order for each device type
    gpu::PowerPreference power_preference = gpu::PowerPreference::HighPerformance;
};

// The message of a start without any usable GPU adapter.
inline constexpr const char* NO_GPU_MESSAGE = "Unable to find a GPU! Make sure you have installed required drivers!";

struct RenderPluginWrapper final : engine::Plugin {
    explicit RenderPluginWrapper(GpuSettings s) : settings(std::move(s)) {}
    GpuSettings settings;

    void build(engine::App& app) override;
};

}  // namespace qx::core::app
