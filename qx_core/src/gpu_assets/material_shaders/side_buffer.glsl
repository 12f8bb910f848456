#define_import_path vitrel_render::side_buffer
// The transparency side buffers: one 8-byte record per sample of every pixel of a band of rows,
// two words: the premultiplied colour as four unorm8 values (red lowest), then group alpha,
// group shape and coverage as unorm8 (bits 0-7, 8-15, 16-23; bits 24-31 zero). Sample i of
// pixel (x, y) is record ((y - first_row) × width + x) × samples + i of its band's buffer.

// Whether the pixel's row lies in the band [first_row, first_row + rows). The passes are
// scissored to their band, but a rasteriser may still shade edge samples of the row above it.
bool in_band(uvec2 pixel, uint first_row, uint rows) {
    return pixel.y >= first_row && pixel.y - first_row < rows;
}

uint record_base(uvec2 pixel, uint width, uint samples, uint first_row) {
    return ((pixel.y - first_row) * width + pixel.x) * samples;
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
