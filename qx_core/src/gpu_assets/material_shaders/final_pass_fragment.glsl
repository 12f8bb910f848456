#version 450
#extension GL_EXT_samplerless_texture_functions : require
// The final passes' resolve: each sample of the multisampled main texture counts with its rgb
// when its alpha (coverage) is above 0 and as the background otherwise; the samples are averaged
// on their sRGB-encoded values. DARK_MODE inverts drawn samples (1 - rgb) before averaging, never
// the background. SRGB_TARGET decodes the average, so that a target that encodes on write stores
// the same bytes a UNORM target stores. Alpha is always 1.

layout(set = 0, binding = 0) uniform texture2DMS view_target;

layout(location = 1) flat in uint color;

layout(location = 0) out vec4 out_color;

float to_linear(float s) {
    return s <= 0.04045 ? s / 12.92 : pow((s + 0.055) / 1.055, 2.4);
}

void frag_main() {
    int n = textureSamples(view_target);
    vec3 background = unpackUnorm4x8(color).rgb;
    ivec2 pixel = ivec2(uvec2(gl_FragCoord.xy));
    vec3 sum = vec3(0.0);
    for (int i = 0; i < n; ++i) {
        vec4 s = texelFetch(view_target, pixel, i);
        if (s.a > 0.0) {
#ifdef DARK_MODE
            sum += vec3(1.0) - s.rgb;
#else
            sum += s.rgb;
#endif
        } else {
            sum += background;
        }
    }
    vec3 average = sum / float(n);
#ifdef SRGB_TARGET
    average = vec3(to_linear(average.r), to_linear(average.g), to_linear(average.b));
#endif
    out_color = vec4(average, 1.0);
}
