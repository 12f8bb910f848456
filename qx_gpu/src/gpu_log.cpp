/*
 * Finds or creates the "qx_gpu" logger once, looking first because spdlog throws when a name is
 * registered twice.
 */
#include "gpu_log.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>

namespace qx::gpu {

std::shared_ptr<spdlog::logger> log() {
    static const std::shared_ptr<spdlog::logger> logger = [] {
        if (auto existing = spdlog::get("qx_gpu")) return existing;
        auto created = spdlog::stderr_color_mt("qx_gpu");
        return created;
    }();
    return logger;
}

}  // namespace qx::gpu
