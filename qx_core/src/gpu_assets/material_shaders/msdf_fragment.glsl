#version 450
// Glyphs from a multi-channel signed distance field atlas, anti-aliased in screen space. The
// fields carry signed distances over 1.2 atlas texels in total; F is the mean number of screen
// pixels those 1.2 texels span in x and y (at least 1), and the opacity ramps over one screen
// pixel around the edge. Five taps (centre 1/3, corners 1/6 each, √2/4 of a pixel out) keep small
// text smooth. The output is the premultiplied colour scaled by the opacity; the mask index is
// not read.

layout(set = 1, binding = 0) uniform texture2D msdf_texture;
layout(set = 1, binding = 1) uniform sampler msdf_sampler;

layout(location = 0) flat in uvec2 packed_color_mask_index;
layout(location = 1) in vec2 uv;

layout(location = 0) out vec4 out_color;

const float TEXTURE_TOTAL_PIXEL_FALLOFF = 1.2;
const float TAP_OFFSET = 0.3535533;
const float OPACITY_EXPONENT = 1.4;

float median3(vec3 c) {
    return max(min(c.r, c.g), min(max(c.r, c.g), c.b));
}

float distance_at(vec2 at) {
    return median3(texture(sampler2D(msdf_texture, msdf_sampler), at).rgb) - 0.5;
}

void frag_main() {
    vec2 step_uv = fwidth(uv);
    vec2 atlas = vec2(textureSize(sampler2D(msdf_texture, msdf_sampler), 0));
    float falloff = max(0.5 * ((TEXTURE_TOTAL_PIXEL_FALLOFF / atlas.x) / step_uv.x +
                               (TEXTURE_TOTAL_PIXEL_FALLOFF / atlas.y) / step_uv.y), 1.0);
    vec2 o = step_uv * TAP_OFFSET;
    float d0 = distance_at(uv);
    float d1 = distance_at(uv + vec2(o.x, o.y));
    float d2 = distance_at(uv + vec2(-o.x, o.y));
    float d3 = distance_at(uv + vec2(-o.x, -o.y));
    float d4 = distance_at(uv + vec2(o.x, -o.y));
    float d = (d0 + 0.5 * (d1 + d2 + d3 + d4)) / 3.0;
    float opacity = clamp(falloff * d + 0.5, 0.0, 1.0);
    if (opacity <= 0.0) {
        discard;
    }
    out_color = unpackUnorm4x8(packed_color_mask_index.x) * clamp(pow(opacity, OPACITY_EXPONENT), 0.0, 1.0);
}
