/*
 * Turns the graphics setting into a preference list that keeps the other back end as second entry;
 * every value except Dx12 puts Vulkan first.
 */
#include "lib/gpu_backends.hpp"

namespace qx::core::lib {

utils::GpuSettings gpu_settings_for(vitrel_app::settings::GraphicsBackend backend) {
    utils::GpuSettings settings;
    settings.backends = backend == vitrel_app::settings::GraphicsBackend::Dx12
                            ? std::vector{gpu::Backend::Dx12, gpu::Backend::Vulkan}
                            : std::vector{gpu::Backend::Vulkan, gpu::Backend::Dx12};
    settings.power_preference = gpu::PowerPreference::HighPerformance;
    return settings;
}

}  // namespace qx::core::lib
