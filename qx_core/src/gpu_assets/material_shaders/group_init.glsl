#version 450
// Starts a group's level: an isolated group (bit 29 of the group state word) from transparent
// black, any other from its backdrop's colour; group alpha, shape and coverage start at 0. The
// backdrop may be the one-record zero placeholder: its reads stay inside it.

#import vitrel_render::side_buffer

layout(set = 0, binding = 0) uniform BufferShape {
    uint width;
    uint height;
    uint samples;
    uint channels;
    uint first_row;
} shape;
layout(set = 0, binding = 1) buffer Foreground {
    uvec2 foreground[];
};
layout(set = 1, binding = 1) buffer Backdrop {
    uvec2 backdrop[];
};

layout(location = 0) flat in uint instance_word;
layout(location = 0) out vec4 out_color;

void frag_main() {
    bool isolated = ((instance_word >> 24) & 0x20u) != 0u;
    uvec2 pixel = uvec2(gl_FragCoord.xy);
    if (!side_buffer::in_band(pixel, shape.first_row, shape.height)) {
        discard;
    }
    uint base = side_buffer::record_base(pixel, shape.width, shape.samples, shape.first_row);
    uint last = uint(backdrop.length()) - 1u;
    for (uint i = 0u; i < shape.samples; ++i) {
        if ((uint(gl_SampleMaskIn[0]) & (1u << i)) == 0u) {
            continue;  // another invocation of this pixel owns the sample
        }
        foreground[base + i] = isolated ? uvec2(0u) : uvec2(backdrop[min(base + i, last)].x, 0u);
    }
    out_color = vec4(0.0);
}
