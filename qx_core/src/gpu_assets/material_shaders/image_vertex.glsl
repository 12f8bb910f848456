#version 450
// Images and MSDF glyphs. Location 0 is a colour vertex (x, y, order word, colour word), location 1
// the texture coordinate (float bits) and the mask index. Colour and mask index reach the fragment
// stage as flat unsigned integers: a colour's bits read as a float may be a NaN, which
// interpolation need not keep.

layout(set = 0, binding = 0) uniform View {
    mat4 view_proj;
};

layout(location = 0) in uvec4 packed_position_blend_mode_color;
layout(location = 1) in uvec3 packed_uv_mask_index;

layout(location = 0) flat out uvec2 packed_color_mask_index;
layout(location = 1) out vec2 uv;

const float DEPTH_STEP = 5.9604645e-8;  // 2^-24, the float of bits 0x33800000

void vert_main() {
    float z = float(packed_position_blend_mode_color.z & 0x00FFFFFFu) * DEPTH_STEP;
    vec2 xy = uintBitsToFloat(packed_position_blend_mode_color.xy);
    gl_Position = view_proj * vec4(xy, z, 1.0);
    packed_color_mask_index = uvec2(packed_position_blend_mode_color.w, packed_uv_mask_index.z);
    uv = uintBitsToFloat(packed_uv_mask_index.xy);
}
