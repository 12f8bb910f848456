#version 450
// Solid fills and strokes. The vertex arrives as four unsigned lanes: x and y (float bits), the
// order word (bits 0-23 the draw order, bits 24-31 the blend mode, ignored here) and the colour.
// z = order × 2^-24 keeps every 24-bit order inside [0, 1), a later order deeper than an earlier.

layout(set = 0, binding = 0) uniform View {
    mat4 view_proj;
};

layout(location = 0) in uvec4 packed_position_color;

layout(location = 0) flat out uint packed_color;

const float DEPTH_STEP = 5.9604645e-8;  // 2^-24, the float of bits 0x33800000

void vert_main() {
    float z = float(packed_position_color.z & 0x00FFFFFFu) * DEPTH_STEP;
    vec2 xy = uintBitsToFloat(packed_position_color.xy);
    gl_Position = view_proj * vec4(xy, z, 1.0);
    packed_color = packed_position_color.w;
}
