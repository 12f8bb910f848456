#version 450
// The vertex colour written opaque: its alpha byte is ignored.

layout(location = 0) flat in uint packed_color;

layout(location = 0) out vec4 out_color;

void frag_main() {
    out_color = vec4(unpackUnorm4x8(packed_color).rgb, 1.0);
}
