#version 450
// Folds a finished group's level (group 1) into its parent's level (group 0). The group state
// word: bits 0-23 the group alpha × 2^23, bits 24-27 the blend mode, bit 28 the parent is a
// knockout group, bit 29 the group is isolated. Per sample, with F the group's colour, ga its
// group alpha, B the parent's colour and I the initial backdrop the group started from (group 2,
// the parent knockout group's initial backdrop; a zero placeholder when there is none):
//   the group's own colour G = (F - I (1 - ga)) × alpha for a non-isolated group (what it added
//   to the backdrop it began with), F × alpha for an isolated one; a sample the group left
//   untouched (ga = 0, or G.a = 0 when isolated) keeps the parent's record;
//   in an ordinary parent: blend(mode, B, G), group alpha union(parent's, G.a);
//   in a knockout parent: the knockout form over I with the group's shape.
// Shape is the union of both shapes, coverage the larger of both.

#import vitrel_render::blend
#import vitrel_render::side_buffer

layout(set = 0, binding = 0) uniform BufferShape {
    uint width;
    uint height;
    uint samples;
    uint channels;
    uint first_row;
} shape;
layout(set = 0, binding = 1) buffer Parent {
    uvec2 parent[];
};
layout(set = 1, binding = 1) buffer Group {
    uvec2 group_level[];
};
layout(set = 2, binding = 1) buffer InitialBackdrop {
    uvec2 initial_backdrop[];
};

layout(location = 0) flat in uint instance_word;
layout(location = 0) out vec4 out_color;

const float ALPHA_STEP = 1.1920929e-7;  // 2^-23

void frag_main() {
    uint blend_state = instance_word >> 24;
    uint mode = blend_state & 0xFu;
    bool knockout_parent = (blend_state & 0x10u) != 0u;
    bool isolated = (blend_state & 0x20u) != 0u;
    float alpha = float(instance_word & 0x00FFFFFFu) * ALPHA_STEP;
    uvec2 pixel = uvec2(gl_FragCoord.xy);
    if (!side_buffer::in_band(pixel, shape.first_row, shape.height)) {
        discard;
    }
    uint base = side_buffer::record_base(pixel, shape.width, shape.samples, shape.first_row);
    uint last = uint(initial_backdrop.length()) - 1u;
    for (uint i = 0u; i < shape.samples; ++i) {
        if ((uint(gl_SampleMaskIn[0]) & (1u << i)) == 0u) {
            continue;  // another invocation of this pixel owns the sample
        }
        uvec2 f_record = group_level[base + i];
        vec4 f = side_buffer::record_color(f_record);
        vec3 fx = side_buffer::record_extras(f_record);
        vec4 initial = side_buffer::record_color(initial_backdrop[min(base + i, last)]);
        uvec2 b_record = parent[base + i];
        vec4 b = side_buffer::record_color(b_record);
        vec3 bx = side_buffer::record_extras(b_record);
        vec4 g;
        if (isolated) {
            g = f * alpha;
            if (g.a == 0.0) {
                continue;
            }
        } else {
            if (fx.x == 0.0) {
                continue;
            }
            vec4 started_from = knockout_parent ? initial : b;
            g = max(f - started_from * (1.0 - fx.x), vec4(0.0)) * alpha;
        }
        vec4 color;
        float group_alpha;
        if (knockout_parent) {
            group_alpha = blend::compute_knockout_group_alpha(g.a, fx.y, bx.x);
            color = blend::compute_knockout_blend(mode, initial, b, g, fx.y, group_alpha);
        } else {
            group_alpha = blend::compute_union(bx.x, g.a);
            color = blend::compute_blend(mode, b, g);
        }
        vec3 extras = vec3(group_alpha, blend::compute_union(bx.y, fx.y), max(bx.z, fx.z));
        parent[base + i] = side_buffer::pack_record(color, extras);
    }
    out_color = vec4(0.0);
}
