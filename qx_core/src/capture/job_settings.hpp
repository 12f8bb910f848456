#pragma once
// JobSettings: the load's copy of the settings that page work reads, filled when loading starts
// and copied into the capture device and every tessellation job.

#include <cstdint>

namespace qx::core::capture {

struct JobSettings {
    std::uint64_t max_transparent_items = 0;
    std::uint64_t max_edges_per_solid_batch = 0;
    std::uint64_t max_edges_per_line_batch = 0;
    std::uint32_t desired_glyph_size = 0;
    std::uint32_t max_texture_width = 0;   // MaxTextureSize
    std::uint32_t max_texture_height = 0;  // MaxTextureSize
    std::uint32_t max_mesh_buffer_size = 0;
    std::uint32_t max_storage_buffer_size = 0;
    float max_error = 0.0F;
    std::uint8_t transparency_mode = 0;  // settings::TransparencyMode's index: 0 Off ... 4 Full
};

}  // namespace qx::core::capture
