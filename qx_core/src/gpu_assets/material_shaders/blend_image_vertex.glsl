#version 450
// Transparent images and glyphs. As the opaque image vertex (x, y, order word, colour word; u, v
// and the mask index; z = order × 2^-24), and the blend state for the fragment stage: bits 0-3
// the element's blend mode (the order word's top byte), bit 4 the knockout flag, which the draw
// passes as its first instance (0 or 1).

layout(set = 0, binding = 0) uniform View {
    mat4 view_proj;
};

layout(location = 0) in uvec4 packed_position_blend_mode_color;
layout(location = 1) in uvec3 packed_uv_mask_index;

layout(location = 0) flat out uvec3 packed_blend_state_color_mask_index;
layout(location = 1) out vec2 uv;

const float DEPTH_STEP = 5.9604645e-8;  // 2^-24

void vert_main() {
    uint word = packed_position_blend_mode_color.z;
    uint knockout = uint(gl_InstanceIndex) & 1u;
    float z = float(word & 0x00FFFFFFu) * DEPTH_STEP;
    gl_Position = view_proj * vec4(uintBitsToFloat(packed_position_blend_mode_color.xy), z, 1.0);
    packed_blend_state_color_mask_index =
        uvec3((knockout << 4) | ((word >> 24) & 0xFu), packed_position_blend_mode_color.w, packed_uv_mask_index.z);
    uv = uintBitsToFloat(packed_uv_mask_index.xy);
}
