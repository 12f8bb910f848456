#version 450
// Image tiles with their bit-packed masks. The texel (stored premultiplied) is multiplied by the
// vertex colour and the mask coverage (read by hand from the atlas's mask buffer, the mask
// sampling module); what has alpha 0.03 or less is discarded, the rest is un-premultiplied and
// written opaque.

#import vitrel_render::mask_sampling

layout(set = 1, binding = 0) uniform texture2D color_texture;
layout(set = 1, binding = 1) uniform sampler color_sampler;

layout(location = 0) flat in uvec2 packed_color_mask_index;
layout(location = 1) in vec2 uv;

layout(location = 0) out vec4 out_color;

const float DISCARD_ALPHA = 0.03;

void frag_main() {
    vec2 uv_dx = dFdx(uv);
    vec2 uv_dy = dFdy(uv);
    vec4 t = texture(sampler2D(color_texture, color_sampler), uv);
    vec4 m = unpackUnorm4x8(packed_color_mask_index.x);
    float a = mask_sampling::sample_mask_buffer(uv, uv_dx, uv_dy, packed_color_mask_index.y);
    vec4 p = t * m * a;
    if (p.a <= DISCARD_ALPHA) {
        discard;
    }
    out_color = vec4(p.rgb / p.a, 1.0);
}
