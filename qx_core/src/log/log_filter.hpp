#pragma once
// The fixed level filter of the log: the most specific target prefix decides.

#include <spdlog/common.h>

#include <string_view>

namespace qx::core::log {

// Target prefixes of the GPU layer (errors only) and of the shader compiler and composer
// (warnings and errors). Code of those layers names its loggers with these prefixes.
inline constexpr std::string_view GPU_LAYER_TARGET = "qx_gpu";
inline constexpr std::string_view SHADER_TRANSLATOR_TARGET = "qx_gpu::shader";

// The least severe level that passes for events of `target`: the level of the longest
// directive prefix that begins the target (plain text), else info. Debug and trace never pass.
spdlog::level::level_enum level_for_target(std::string_view target);

}  // namespace qx::core::log
