#version 450
#extension GL_EXT_samplerless_texture_functions : require
// The animated page effect: the page seen through a heat haze, with sparks drifting over three
// areas and the picture pulsing to a slow beat. One full-screen triangle strip of four vertices;
// the vertex index carries the background colour in bits 8-31 (red, green, blue sRGB bytes) and
// the corner in bits 0-7; the instance index is the effect's time in whole milliseconds.
// The vertex stage is compiled with DEZARI_VERTEX_STAGE defined.
//
// `uv` is the position within a fixed page rectangle of 2505.75 x 3543.75 world units whose
// top-left corner is the world origin (u to the right, v up), so the effect follows every pan,
// zoom and rotation of the camera. The page is read by a bilinear read of the resolved main
// texture; a displaced position outside the target reads its nearest edge texel.

#ifdef DEZARI_VERTEX_STAGE

layout(set = 0, binding = 0) uniform View {
    mat4 view_proj;
};

layout(location = 0) out vec2 uv;
layout(location = 1) flat out uvec2 packed_color_time;

// The inverse of the affine map that takes the page coordinates (0, 0), (1, 0), (1, 1) to the clip
// positions of the page rectangle's corners a, b, c.
mat3 compute_uv_transform() {
    vec4 ca = view_proj * vec4(0.0, -3543.75, 0.0, 1.0);
    vec4 cb = view_proj * vec4(2505.75, -3543.75, 0.0, 1.0);
    vec4 cc = view_proj * vec4(2505.75, 0.0, 0.0, 1.0);
    vec2 a = ca.xy;
    vec2 b = cb.xy;
    vec2 c = cc.xy;
    float e = a.x * b.y + a.y * c.x - a.x * c.y - a.y * b.x;
    float d = e + b.x * c.y - b.y * c.x;
    // Rows (u, v, 1) applied to (x, y, 1); stored column-major.
    return mat3(vec3((c.y - b.y) / d, (a.y - b.y) / d, 0.0),
                vec3((b.x - c.x) / d, (b.x - a.x) / d, 0.0),
                vec3(e / d, (a.x * b.y - a.y * b.x) / d, 1.0));
}

void vert_main() {
    uint index = uint(gl_VertexIndex);
    uint corner = index & 0xFFu;
    uint color = index >> 8;
    vec2 p = vec2(float(corner & 1u), float(corner >> 1)) * 2.0 - vec2(1.0);
    gl_Position = vec4(p, 0.0, 1.0);
    uv = (compute_uv_transform() * vec3(p, 1.0)).xy;
    packed_color_time = uvec2(color, uint(gl_InstanceIndex));
}

#else

layout(set = 1, binding = 0) uniform texture2DMS view_target;

layout(location = 0) in vec2 uv;
layout(location = 1) flat in uvec2 packed_color_time;

layout(location = 0) out vec4 out_color;

// ---- helpers ----

vec2 rotate(vec2 p, float r) {
    return vec2(p.x * cos(r) + p.y * sin(r), -p.x * sin(r) + p.y * cos(r));
}

vec2 rotate_and_scale_around(vec2 p, vec2 c, float r, float k) {
    return rotate(p - c, r) * k + c;
}

float rng1_positive(float s) {
    return fract(sin(s) * 72384.124);
}

float rng1(float s) {
    return 2.0 * rng1_positive(s) - 1.0;
}

vec2 rng22_positive(vec2 v) {
    return fract(sin(vec2(dot(v, vec2(693.011, 819.732)), dot(v, vec2(289.271, 387.881)))) * 51594.403);
}

vec3 rng3(vec3 v) {
    return vec3(rng1(dot(v, vec3(84.928, 27.758, 35.845))), rng1(dot(v, vec3(39.734, 18.172, 48.595))),
                rng1(dot(v, vec3(75.932, 55.857, 61.484))));
}

float perlin_fade(float t) {
    return t * t * t * (t * (6.0 * t - 15.0) + 10.0);
}

float perlin1(float x) {
    float i = floor(x);
    float f = fract(x);
    return mix(rng1(i) * f, rng1(i + 1.0) * (f - 1.0), perlin_fade(f));
}

float perlin_corner(vec3 cell, vec3 f, vec3 k) {
    return dot(rng3(cell + k), f - k);
}

float perlin3(vec3 p) {
    vec3 cell = floor(p);
    vec3 f = fract(p);
    float x00 = mix(perlin_corner(cell, f, vec3(0, 0, 0)), perlin_corner(cell, f, vec3(1, 0, 0)), perlin_fade(f.x));
    float x10 = mix(perlin_corner(cell, f, vec3(0, 1, 0)), perlin_corner(cell, f, vec3(1, 1, 0)), perlin_fade(f.x));
    float x01 = mix(perlin_corner(cell, f, vec3(0, 0, 1)), perlin_corner(cell, f, vec3(1, 0, 1)), perlin_fade(f.x));
    float x11 = mix(perlin_corner(cell, f, vec3(0, 1, 1)), perlin_corner(cell, f, vec3(1, 1, 1)), perlin_fade(f.x));
    float y0 = mix(x00, x10, perlin_fade(f.y));
    float y1 = mix(x01, x11, perlin_fade(f.y));
    return mix(y0, y1, perlin_fade(f.z));
}

float fractal3(vec3 p, int n) {
    float sum = 0.0;
    float scale = 1.0;
    float weight = 0.5;
    for (int j = 0; j < n; ++j) {
        sum += perlin3(p * scale) * weight;
        scale *= 2.0;
        weight *= 0.5;
    }
    return sum;
}

float pulse_core(float x, float k) {
    return 1.0 / ((k * x) * (k * x) + 1.0);
}

float pulse_normalized(float x, float k, float x0) {
    return (pulse_core(x - x0, k) - pulse_core(x0, k)) / (1.0 - pulse_core(x0, k));
}

// One bump of width w, 1 in its middle and 0 at its ends, in every period of w + g.
float pulses(float x, float k, float w, float g) {
    return max(pulse_normalized(mod(abs(x), w + g), k, w / 2.0), 0.0);
}

// Distance from p to the box of half extents `half_size` centred on `centre` (negative inside).
float box_distance(vec2 p, vec2 centre, vec2 half_size) {
    vec2 q = abs(p - centre) - half_size;
    return min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0)));
}

float to_linear(float s) {
    return s <= 0.04045 ? s / 12.92 : pow((s + 0.055) / 1.055, 2.4);
}

float to_srgb(float l) {
    return l <= 0.0031308 ? 12.92 * l : 1.055 * pow(l, 1.0 / 2.4) - 0.055;
}

// ---- the effect ----

// A beat of 55 per minute: a strong pulse per measure, a medium one on its half, a weak one on
// every other quarter, with a slight flutter.
float the_rhythm(float t) {
    float quarter = 60.0 / 55.0;
    float measure = 4.0 * quarter;
    float half_measure = 2.0 * quarter;
    float strong = pulses(t, 1.0, 0.8, measure - 0.8);
    float medium = 0.5 * pulses(t + half_measure, 1.0, 0.4, measure - 0.4);
    float weak = 0.25 * pulses(t + quarter, 1.0, 0.2, half_measure - 0.2);
    return (strong + medium + weak) * 0.3 * (1.0 + 0.35 * perlin1(20.0 * t));
}

// The heat displacement in pixels: noise and rings spreading from a source point, faded out at the
// page's edge.
vec2 the_heat(vec2 p, float t) {
    float fade = clamp(1.0 - box_distance(p, vec2(0.5), vec2(0.475)) / 0.025, 0.0, 1.0);
    float dist = length((p - vec2(0.5175, 0.863)) * vec2(1.0, 3543.75 / 2505.75) * 0.2);
    float pn = 0.75 * fractal3(vec3(10.0 * p, 0.5 * t), 4);
    float rhythm = the_rhythm(t);
    float noise_strength = 1.5 * (0.5 + dist) * (1.0 + rhythm);
    float pulse_strength = 0.3 * (0.5 + 0.5 * dist) * (1.0 + rhythm) * (1.0 + pn);
    float noise = perlin3(vec3(50.0 * p, 8.0 * t));
    float pd = dist + 0.05 * pn;
    float px = pulses(pd - 0.07 * t, 1.0, 0.035, 0.003);
    float py = pulses(pd + 0.002 - 0.07 * t, 1.0, 0.035, 0.003);
    return vec2(px * pulse_strength + noise * noise_strength, py * pulse_strength + noise * noise_strength) * fade;
}

// One spark per cell of a grid that moves along its y axis.
vec3 the_spark(vec2 p, float t, float cells, float size) {
    vec2 g = vec2(0.0, t) + cells * p;
    vec2 cell = floor(g);
    vec2 local = fract(g);
    vec2 h = rng22_positive(cell);
    vec2 point = rotate_and_scale_around(h, vec2(0.5), 0.5 * t * (2.0 * (h.x + h.y) - 1.0), 0.66);
    vec2 wobble = vec2(fractal3(vec3(2.0 * g + vec2(0.5 * t), 0.0), 2), fractal3(vec3(-2.0 * g + vec2(0.5 * t), 0.0), 2));
    vec2 r = local + 0.1 * wobble - point;
    float core = length(r * (vec2(0.6, 0.35) + vec2(0.2, 0.1) * (h - 0.5)));
    float glow = length(r * (vec2(0.45, 0.25) + vec2(0.1, 0.05) * (h - 0.5)));
    vec3 tint = vec3(vec2(0.4, 0.2) * (h - 0.5), 0.0);
    float glow_fade = 1.0 - smoothstep(0.0, 7.5 * size, glow);
    vec3 color = (1.0 - smoothstep(0.6 * size, 3.0 * size, core)) * (vec3(1.0, 0.5, 0.0) + tint) +
                 glow_fade * glow_fade * glow_fade * (vec3(0.7, 0.3, 0.0) + tint);
    float o = rng1_positive(dot(cell, vec2(32.128, 75.844)));
    float i = rng1_positive(dot(cell, vec2(84.128, 43.362)));
    float fade_out = smoothstep(o - 0.25, o + 0.25, p.y);
    float fade_in = 1.0 - smoothstep(i - 0.25, i + 0.25, p.y);
    return color * fade_out * fade_in;
}

// area: centre x, centre y, width, height.
vec3 the_blaze(vec2 p, float t, float angle, float cells, float size, vec4 area) {
    float area_fade = clamp(1.0 - box_distance(p, area.xy, area.zw / 2.0) / 0.1, 0.0, 1.0);
    return the_spark(rotate_and_scale_around(p, vec2(0.5), angle, 1.0), 3.0 * t, cells, size) * area_fade;
}

vec3 the_flame(vec2 p, float t, float t_step, float angle, float angle_step, float cells, float cell_step,
               float size, float size_step, vec4 area, int layers) {
    vec3 sum = vec3(0.0);
    for (int j = 0; j < layers; ++j) {
        float fj = float(j);
        sum += the_blaze(p, t * (1.0 + fj * t_step) + 100.0 * fj, angle + fj * angle_step, cells + fj * cell_step,
                         size + fj * size_step, area);
    }
    return sum;
}

vec3 the_fire(vec2 p, float t) {
    float rhythm = the_rhythm(t);
    float size = 0.003 + rhythm / 400.0;
    float strength = 4.0 * rhythm + 0.8;
    vec3 sum = the_flame(p, 1.5 * t, -0.025, 2.4, 0.05, 10.0, 4.0, size, 0.00015, vec4(0.25, 0.72, 0.3, 0.35), 6) +
               the_flame(p, 1.5 * t + 25.0, -0.025, 3.4, 0.05, 10.0, 4.0, size, 0.00015, vec4(0.75, 0.75, 0.3, 0.35), 6) +
               the_flame(p, 1.8 * t, -0.05, 2.8, 0.05, 6.0, 4.0, size, 0.0004, vec4(0.5, 0.6, 0.5, 0.7), 6);
    return strength * sum;
}

// The resolved page pixel at xy: samples over the background, averaged in linear light.
vec4 read_pixel(vec3 bg, ivec2 xy) {
    int n = textureSamples(view_target);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < n; ++i) {
        vec4 raw = texelFetch(view_target, xy, i);
        vec3 mixed = mix(bg, raw.rgb, raw.a);
        sum += vec4(to_linear(mixed.r), to_linear(mixed.g), to_linear(mixed.b), raw.a);
    }
    vec4 average = sum / float(n);
    return vec4(to_srgb(average.r), to_srgb(average.g), to_srgb(average.b), average.a);
}

// A bilinear read of the resolved page at a pixel position, texels clamped into the target.
vec4 the_vorn(vec3 bg, vec2 pos) {
    vec2 q = pos - vec2(0.5);
    ivec2 last = textureSize(view_target) - ivec2(1);
    ivec2 xy = ivec2(floor(q));
    vec2 f = fract(q);
    ivec2 x0y0 = clamp(xy, ivec2(0), last);
    ivec2 x1y1 = clamp(xy + ivec2(1), ivec2(0), last);
    vec4 upper = mix(read_pixel(bg, x0y0), read_pixel(bg, ivec2(x1y1.x, x0y0.y)), f.x);
    vec4 lower = mix(read_pixel(bg, ivec2(x0y0.x, x1y1.y)), read_pixel(bg, x1y1), f.x);
    return mix(upper, lower, f.y);
}

vec4 the_heart(vec2 p, float t, vec4 bg, vec2 pos) {
    vec2 heat = the_heat(p, t) * 1.5;
    vec3 fire = the_fire(p + heat / 300.0, t);
    vec4 base = the_vorn(bg.rgb, pos + heat);
    vec3 beat = the_rhythm(t) * 1.75 * vec3(1.0, 0.65, 0.1) + vec3(1.0);
    return vec4((base.rgb + fire) * beat, base.a);
}

void frag_main() {
    float t = float(packed_color_time.y) / 1000.0;
    vec4 background = unpackUnorm4x8(packed_color_time.x);
    out_color = the_heart(uv, t, background, gl_FragCoord.xy);
}

#endif
