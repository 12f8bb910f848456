#version 450
// Writes level 0 back into the view's main texture, once per sample: the composited colour with
// alpha = coverage.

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

layout(location = 0) out vec4 out_color;

void frag_main() {
    uvec2 pixel = uvec2(gl_FragCoord.xy);
    if (!side_buffer::in_band(pixel, shape.first_row, shape.height)) {
        discard;
    }
    uvec2 record = level[side_buffer::record_base(pixel, shape.width, shape.samples, shape.first_row) + uint(gl_SampleID)];
    out_color = vec4(side_buffer::record_color(record).rgb, side_buffer::record_extras(record).z);
}
