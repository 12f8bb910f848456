/*
 * Turns the configured graphics back-end into an ordered list for the render plugin.
 */
#include "app/gpu_backends.hpp"

namespace qx::core::app {

app::GpuSettings gpu_settings_for(settings::GraphicsBackend backend) {
    app::GpuSettings settings;
    // Both back-ends are listed either way, so the setting picks the first choice and leaves the
    // other as fallback.
    settings.backends = backend == settings::GraphicsBackend::Dx12
                            ? std::vector{gpu::Backend::Dx12, gpu::Backend::Vulkan}
                            : std::vector{gpu::Backend::Vulkan, gpu::Backend::Dx12};
    settings.power_preference = gpu::PowerPreference::HighPerformance;
    return settings;
}

}  // namespace qx::core::app
