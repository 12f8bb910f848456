#version 450
// The vertex stage of the final passes: one triangle that covers the viewport, no vertex buffer.
// The vertex index carries the background colour in bits 8-31 (red, green, blue sRGB bytes) and
// the corner 0, 1 or 2 in bits 0-7; corner c has uv ((c >> 1), (c & 1)) × 2.

layout(location = 0) out vec2 uv;
layout(location = 1) flat out uint color;

void vert_main() {
    uint index = uint(gl_VertexIndex);
    color = (index & 0xFFFFFF00u) >> 8;
    uint corner = index & 0xFFu;
    uv = vec2(float(corner >> 1), float(corner & 1u)) * 2.0;
    gl_Position = vec4(uv.x * 2.0 - 1.0, uv.y * -2.0 + 1.0, 0.0, 1.0);
}
