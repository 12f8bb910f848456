#pragma once
// The GPU back-end order of a start, from the settings' graphics_backend.

#include "app/render_plugin_wrapper.hpp"
#include "settings/value_types.hpp"

namespace qx::core::app {

// Dx12: Direct3D 12, Vulkan; Vulkan (and Metal, read as Vulkan): Vulkan, Direct3D 12. High
// performance adapters first.
app::GpuSettings gpu_settings_for(settings::GraphicsBackend backend);

}  // namespace qx::core::app
