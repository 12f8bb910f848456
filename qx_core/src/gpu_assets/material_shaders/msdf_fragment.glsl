#version 450
// Glyphs from a multi-channel signed distance field atlas (the MSDF coverage module). The output
// is the premultiplied colour scaled by opacity^1.4; a fragment of opacity 0 is discarded. The
// mask index is not read.

#import vitrel_render::msdf_coverage

layout(set = 1, binding = 0) uniform texture2D msdf_texture;
layout(set = 1, binding = 1) uniform sampler msdf_sampler;

layout(location = 0) flat in uvec2 packed_color_mask_index;
layout(location = 1) in vec2 uv;

layout(location = 0) out vec4 out_color;

void frag_main() {
    float opacity = msdf_coverage::msdf_opacity(msdf_texture, msdf_sampler, uv);
    if (opacity <= 0.0) {
        discard;
    }
    out_color = unpackUnorm4x8(packed_color_mask_index.x) *
                clamp(pow(opacity, msdf_coverage::OPACITY_EXPONENT), 0.0, 1.0);
}
