#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Copies every sample of the view's multisampled main texture into level 0 (group 0): the
// colour as it is, group alpha and shape 0, coverage = the sample's alpha.

#import vitrel_render::side_buffer

layout(set = 1, binding = 0) uniform texture2DMS view_target;

void frag_main() {
    uvec2 pixel = uvec2(gl_FragCoord.xy);
    if (!side_buffer::in_band(pixel)) {
        discard;
    }
    uint base = side_buffer::sample_base(pixel);
    for (uint i = 0u; i < side_buffer::shape.samples; ++i) {
        if (side_buffer::owns_sample(i)) {
            vec4 c = texelFetch(view_target, ivec2(pixel), int(i));
            level[base + i] = side_buffer::pack_record(c, vec3(0.0, 0.0, c.a));
        }
    }
}
