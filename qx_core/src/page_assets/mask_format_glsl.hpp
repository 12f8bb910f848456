#pragma once
// The shaders' copy of the mask format rules, generated from mask_format.hpp.

#include <string>
#include <string_view>

namespace qx::core::page_assets {

// Where the generated include lives, relative to the repository root.
inline constexpr std::string_view MASK_FORMAT_GLSL_PATH =
    "qx_core/src/gpu_assets/material_shaders/mask_buffer_format.glsl";

// The full text of that GLSL include: the header layout constants, the per-level tables and the
// level size and offset functions the image shaders use to find a sample.
std::string mask_format_glsl();

}  // namespace qx::core::page_assets
