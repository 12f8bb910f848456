#version 450
// Starts a group's level (group 0): an isolated group (bit 29 of the group state word, the
// instance index) from transparent black, any other from its backdrop's colour (group 1); group
// alpha, shape and coverage start at 0. The backdrop may be the one-record zero placeholder: its
// reads stay inside it.

#import vitrel_render::side_buffer

layout(set = 1, binding = 1) buffer Backdrop {
    uvec2 backdrop[];
};

layout(location = 0) flat in uint instance_word;
layout(location = 0) out vec4 out_color;

void frag_main() {
    uvec2 pixel = uvec2(gl_FragCoord.xy);
    if (!side_buffer::in_band(pixel)) {
        discard;
    }
    bool isolated = ((instance_word >> 24) & 0x20u) != 0u;
    uint base = side_buffer::sample_base(pixel);
    uint last = uint(backdrop.length()) - 1u;
    for (uint i = 0u; i < side_buffer::shape.samples; ++i) {
        if (side_buffer::owns_sample(i)) {
            level[base + i] = isolated ? uvec2(0u) : uvec2(backdrop[min(base + i, last)].x, 0u);
        }
    }
    out_color = vec4(0.0);
}
