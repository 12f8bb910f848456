#define_import_path vitrel_render::side_buffer
// The transparency side buffers: one 8-byte record per sample of every pixel of a band of rows,
// two words: the premultiplied colour as four unorm8 values (red lowest), then group alpha,
// group shape and coverage as unorm8 (bits 0-7, 8-15, 16-23; bits 24-31 zero). Sample i of
// pixel (x, y) is record ((y - first_row) × width + x) × samples + i of its band's buffer.
//
// The module binds the level a pass writes: binding 0 the band's shape uniform, binding 1 the
// level, in group 0 of the full-screen passes and in group 1 of the element passes
// (BLEND_ELEMENT). Importers read `side_buffer::shape` and the block member `level`.

#ifdef BLEND_ELEMENT
#define SIDE_BUFFER_LEVEL_SET 1
#else
#define SIDE_BUFFER_LEVEL_SET 0
#endif

layout(set = SIDE_BUFFER_LEVEL_SET, binding = 0) uniform BufferShape {
    uint width;
    uint height;  // the band's rows
    uint samples;
    uint channels;
    uint first_row;
} shape;
layout(set = SIDE_BUFFER_LEVEL_SET, binding = 1) buffer Level {
    uvec2 level[];
};

// Whether the pixel's row lies in the band. The passes are scissored to their band, but a
// rasteriser may still shade edge samples of the row above it.
bool in_band(uvec2 pixel) {
    return pixel.y >= shape.first_row && pixel.y - shape.first_row < shape.height;
}

// The record of the pixel's sample 0.
uint sample_base(uvec2 pixel) {
    return ((pixel.y - shape.first_row) * shape.width + pixel.x) * shape.samples;
}

// Whether this invocation covers sample i. A rasteriser may shade one pixel in more than one
// invocation; each sample belongs to exactly one of them, so every sample is touched once.
bool owns_sample(uint i) {
    return (uint(gl_SampleMaskIn[0]) & (1u << i)) != 0u;
}

vec4 record_color(uvec2 record) {
    return unpackUnorm4x8(record.x);
}

// (group alpha, group shape, coverage)
vec3 record_extras(uvec2 record) {
    return unpackUnorm4x8(record.y).xyz;
}

uvec2 pack_record(vec4 color, vec3 extras) {
    return uvec2(packUnorm4x8(color), packUnorm4x8(vec4(extras, 0.0)));
}
