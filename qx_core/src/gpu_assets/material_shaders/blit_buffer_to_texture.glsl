#version 450
// Writes level 0 (group 0) back into the view's main texture, once per sample: the composited
// colour with alpha = coverage.

#import vitrel_render::side_buffer

layout(location = 0) out vec4 out_color;

void frag_main() {
    uvec2 pixel = uvec2(gl_FragCoord.xy);
    if (!side_buffer::in_band(pixel)) {
        discard;
    }
    uvec2 record = level[side_buffer::sample_base(pixel) + uint(gl_SampleID)];
    out_color = vec4(side_buffer::record_color(record).rgb, side_buffer::record_extras(record).z);
}
