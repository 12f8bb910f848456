#define_import_path vitrel_render::msdf_coverage
// The opacity of a multi-channel signed distance field glyph, anti-aliased in screen space. The
// fields carry signed distances over 1.2 atlas texels in total; F is the mean number of screen
// pixels those 1.2 texels span in x and y (at least 1), and the opacity ramps over one screen
// pixel around the edge. Five taps (centre 1/3, corners 1/6 each, √2/4 of a pixel out) keep small
// text smooth. Importers discard where the opacity is 0 and scale the colour by opacity^1.4
// (OPACITY_EXPONENT).

const float TEXTURE_TOTAL_PIXEL_FALLOFF = 1.2;
const float TAP_OFFSET = 0.3535533;
const float OPACITY_EXPONENT = 1.4;

float median3(vec3 c) {
    return max(min(c.r, c.g), min(max(c.r, c.g), c.b));
}

float distance_at(texture2D field, sampler field_sampler, vec2 at) {
    return median3(texture(sampler2D(field, field_sampler), at).rgb) - 0.5;
}

// Called in uniform control flow (it takes screen derivatives of uv).
float msdf_opacity(texture2D field, sampler field_sampler, vec2 uv) {
    vec2 step_uv = fwidth(uv);
    vec2 atlas = vec2(textureSize(sampler2D(field, field_sampler), 0));
    float falloff = max(0.5 * ((TEXTURE_TOTAL_PIXEL_FALLOFF / atlas.x) / step_uv.x +
                               (TEXTURE_TOTAL_PIXEL_FALLOFF / atlas.y) / step_uv.y), 1.0);
    vec2 o = step_uv * TAP_OFFSET;
    float d0 = distance_at(field, field_sampler, uv);
    float d1 = distance_at(field, field_sampler, uv + vec2(o.x, o.y));
    float d2 = distance_at(field, field_sampler, uv + vec2(-o.x, o.y));
    float d3 = distance_at(field, field_sampler, uv + vec2(-o.x, -o.y));
    float d4 = distance_at(field, field_sampler, uv + vec2(o.x, -o.y));
    float d = (d0 + 0.5 * (d1 + d2 + d3 + d4)) / 3.0;
    return clamp(falloff * d + 0.5, 0.0, 1.0);
}
