#pragma once
// GLSL 450 to SPIR-V for Vulkan 1.3, at run time (shaderc).

#include "qx_gpu/types.hpp"

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

namespace qx::gpu {

// `name` is the file name that messages use when the source carries no #line of its own. The
// error holds the compiler's messages ("<module>:<line>: error: ...").
std::expected<std::vector<uint32_t>, GpuError> compile_glsl(std::string_view source, ShaderStage stage,
                                                           std::string_view name);

}  // namespace qx::gpu
