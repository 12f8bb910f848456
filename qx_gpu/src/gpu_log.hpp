#pragma once
// The GPU layer's logger (target "qx_gpu").

#include <spdlog/spdlog.h>

#include <memory>

namespace qx::gpu {

std::shared_ptr<spdlog::logger> log();

}  // namespace qx::gpu
