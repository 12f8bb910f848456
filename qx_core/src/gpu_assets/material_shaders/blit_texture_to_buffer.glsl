#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Copies every sample of the view's multisampled main texture into level 0: the colour as it
// is, group alpha and shape 0, coverage = the sample's alpha.

#import vitrel_render::side_buffer

layout(set = 0, binding = 0) uniform BufferShape {
    uint width;
    uint height;
    uint samples;
    uint channels;
    uint first_row;
} shape;
layout(set = 0, binding = 1) buffer Level {
    uvec2 level[];
};
layout(set = 1, binding = 0) uniform texture2DMS view_target;

void frag_main() {
    uvec2 pixel = uvec2(gl_FragCoord.xy);
    if (!side_buffer::in_band(pixel, shape.first_row, shape.height)) {
        discard;
    }
    uint base = side_buffer::record_base(pixel, shape.width, shape.samples, shape.first_row);
    for (uint i = 0u; i < shape.samples; ++i) {
        if ((uint(gl_SampleMaskIn[0]) & (1u << i)) == 0u) {
            continue;  // another invocation of this pixel owns the sample
        }
        vec4 c = texelFetch(view_target, ivec2(pixel), int(i));
        level[base + i] = side_buffer::pack_record(c, vec3(0.0, 0.0, c.a));
    }
}
