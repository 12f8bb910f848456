#pragma once
// The GPU back-end order of a start, from the settings' graphics_backend.

#include "plugins/vitrel_app/settings/value_types.hpp"
#include "utils/render_plugin_wrapper.hpp"

namespace qx::core::lib {

// Dx12: Direct3D 12, Vulkan; Vulkan (and Metal, read as Vulkan): Vulkan, Direct3D 12. High
// performance adapters first.
utils::GpuSettings gpu_settings_for(vitrel_app::settings::GraphicsBackend backend);

}  // namespace qx::core::lib
