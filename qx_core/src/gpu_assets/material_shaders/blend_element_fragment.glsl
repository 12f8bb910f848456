#version 450
#extension GL_EXT_samplerless_texture_functions : require
// The element step of the transparency model: one transparent element composited, sample by
// sample, into the level of the group it belongs to. The colour target is never written.
//
// Per covered sample (bit i of the coverage mask) whose stored opaque depth lies behind the
// fragment (fragment depth strictly greater wins):
//   ordinary group: colour = blend(mode, B, s), group alpha = union(group alpha, s.a);
//   knockout group (blend state bit 4): colour = the knockout form over the group's initial
//   backdrop I with shape 1 (earlier elements of the group are replaced), group alpha = s.a;
//   shape and coverage become 1. The initial backdrop may be the one-record zero placeholder:
//   its reads stay inside it.
// The element colour s (premultiplied): the unpacked colour word (solid); the texture sample ×
// colour × mask coverage, never discarded (BLEND_IMAGE); colour × opacity^1.4 of the glyph's
// distance field, discarded where the opacity is 0 (BLEND_MSDF). The material is group 3.

#import vitrel_render::blend
#import vitrel_render::side_buffer

layout(set = 0, binding = 1) uniform texture2DMS depth_texture;
layout(set = 1, binding = 0) uniform BufferShape {
    uint width;
    uint height;
    uint samples;
    uint channels;
    uint first_row;
} shape;
layout(set = 1, binding = 1) buffer Level {
    uvec2 level[];
};
layout(set = 2, binding = 1) buffer InitialBackdrop {
    uvec2 initial_backdrop[];
};

layout(location = 0) out vec4 out_color;

#ifdef BLEND_IMAGE
#import vitrel_render::mask_sampling
layout(set = 3, binding = 0) uniform texture2D color_texture;
layout(set = 3, binding = 1) uniform sampler color_sampler;
layout(location = 0) flat in uvec3 packed_blend_state_color_mask_index;
layout(location = 1) in vec2 uv;

uint blend_state() {
    return packed_blend_state_color_mask_index.x;
}

vec4 source_color() {
    vec2 uv_dx = dFdx(uv);
    vec2 uv_dy = dFdy(uv);
    vec4 t = texture(sampler2D(color_texture, color_sampler), uv);
    float a = mask_sampling::sample_mask_buffer(uv, uv_dx, uv_dy, packed_blend_state_color_mask_index.z);
    return t * unpackUnorm4x8(packed_blend_state_color_mask_index.y) * a;
}
#else
#ifdef BLEND_MSDF
#import vitrel_render::msdf_coverage
layout(set = 3, binding = 0) uniform texture2D msdf_texture;
layout(set = 3, binding = 1) uniform sampler msdf_sampler;
layout(location = 0) flat in uvec3 packed_blend_state_color_mask_index;
layout(location = 1) in vec2 uv;

uint blend_state() {
    return packed_blend_state_color_mask_index.x;
}

vec4 source_color() {
    float opacity = msdf_coverage::msdf_opacity(msdf_texture, msdf_sampler, uv);
    if (opacity <= 0.0) {
        discard;
    }
    return unpackUnorm4x8(packed_blend_state_color_mask_index.y) *
           clamp(pow(opacity, msdf_coverage::OPACITY_EXPONENT), 0.0, 1.0);
}
#else
layout(location = 0) flat in uvec2 packed_blend_state_color;

uint blend_state() {
    return packed_blend_state_color.x;
}

vec4 source_color() {
    return unpackUnorm4x8(packed_blend_state_color.y);
}
#endif
#endif

void frag_main() {
    vec4 s = source_color();
    uint mode = blend_state() & 0xFu;
    bool knockout = (blend_state() & 0x10u) != 0u;
    uvec2 pixel = uvec2(gl_FragCoord.xy);
    if (!side_buffer::in_band(pixel, shape.first_row, shape.height)) {
        discard;
    }
    uint base = side_buffer::record_base(pixel, shape.width, shape.samples, shape.first_row);
    uint last = uint(initial_backdrop.length()) - 1u;
    for (uint i = 0u; i < shape.samples; ++i) {
        if ((uint(gl_SampleMaskIn[0]) & (1u << i)) == 0u) {
            continue;
        }
        if (!(gl_FragCoord.z > texelFetch(depth_texture, ivec2(pixel), int(i)).r)) {
            continue;
        }
        uvec2 record = level[base + i];
        vec4 b = side_buffer::record_color(record);
        vec3 bx = side_buffer::record_extras(record);
        vec4 color;
        float group_alpha;
        if (knockout) {
            vec4 initial = side_buffer::record_color(initial_backdrop[min(base + i, last)]);
            group_alpha = blend::compute_knockout_group_alpha(s.a, 1.0, bx.x);
            color = blend::compute_knockout_blend(mode, initial, b, s, 1.0, group_alpha);
        } else {
            group_alpha = blend::compute_union(bx.x, s.a);
            color = blend::compute_blend(mode, b, s);
        }
        level[base + i] = side_buffer::pack_record(color, vec3(group_alpha, 1.0, 1.0));
    }
    out_color = vec4(0.0);
}
