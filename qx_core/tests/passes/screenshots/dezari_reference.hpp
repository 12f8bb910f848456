/*
 * Works out one pixel of the animated picture from its uv, the time, a background colour and a
 * callback that yields the page's samples. the_heart ties the parts together: the_heat gives a
 * displacement that shifts both the uv where the_fire sums its sparks and the pixel position where
 * the_vorn reads the page, and the_rhythm then brightens the sum. The functions keep no state, so
 * equal input gives an equal result. Values stay in float, because the sine hashes turn a small
 * rounding change into a quite different number. uv_map stands apart: it inverts a view-projection
 * over the page rectangle.
 */
#pragma once
// The animated effect's picture computed on the CPU in 32-bit floats, written from its
// description: the heat haze, the sparks, the beat and the bilinear read of the multisampled page.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace qx::core::passes::testing::dezari {

struct V2 {
    float x = 0, y = 0;
};
struct V3 {
    float x = 0, y = 0, z = 0;
};
struct V4 {
    float x = 0, y = 0, z = 0, w = 0;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, V2 b) { return {a.x * b.x, a.y * b.y}; }
inline V2 operator*(V2 a, float k) { return {a.x * k, a.y * k}; }
inline V2 operator*(float k, V2 a) { return a * k; }
inline V2 operator/(V2 a, float k) { return {a.x / k, a.y / k}; }
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline V3 operator*(float k, V3 a) { return a * k; }
inline float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(V2 a) { return std::sqrt(dot(a, a)); }
inline float fract(float x) { return x - std::floor(x); }
inline float mix(float a, float b, float t) { return a * (1.0F - t) + b * t; }
inline float gmod(float x, float y) { return x - y * std::floor(x / y); }
inline float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0F, 1.0F);
    return t * t * (3.0F - 2.0F * t);
}

// A positive r turns (1, 0) towards negative y: a quarter turn gives (0, -1).
inline V2 rotate(V2 p, float r) {
    return {p.x * std::cos(r) + p.y * std::sin(r), -p.x * std::sin(r) + p.y * std::cos(r)};
}
inline V2 rotate_and_scale_around(V2 p, V2 c, float r, float k) { return rotate(p - c, r) * k + c; }
// A hash, not a generator: the same seed gives the same value between 0 and 1. The large factor
// leaves just the low digits of the sine, so any change of precision or constant changes the whole
// pattern.
inline float rng1_positive(float s) { return fract(std::sin(s) * 72384.124F); }
inline float rng1(float s) { return 2.0F * rng1_positive(s) - 1.0F; }
inline V2 rng22_positive(V2 v) {
    return {fract(std::sin(dot(v, {693.011F, 819.732F})) * 51594.403F),
            fract(std::sin(dot(v, {289.271F, 387.881F})) * 51594.403F)};
}
inline V3 rng3(V3 v) {
    return {rng1(dot(v, {84.928F, 27.758F, 35.845F})), rng1(dot(v, {39.734F, 18.172F, 48.595F})),
            rng1(dot(v, {75.932F, 55.857F, 61.484F}))};
}
// Runs from 0 to 1 with zero slope and curvature at both ends, so neighbouring noise cells join
// without a visible seam; 0.5 maps to 0.5.
inline float perlin_fade(float t) { return t * t * t * (t * (6.0F * t - 15.0F) + 10.0F); }
inline float perlin1(float x) {
    const float i = std::floor(x), f = fract(x);
    return mix(rng1(i) * f, rng1(i + 1.0F) * (f - 1.0F), perlin_fade(f));
}
// Gradient noise: each cell corner hashes to a gradient, which is dotted with the offset from that
// corner. Adjacent cells hash their shared corners alike, which keeps the noise continuous across
// cell faces.
inline float perlin3(V3 p) {
    const V3 cell{std::floor(p.x), std::floor(p.y), std::floor(p.z)};
    const V3 f{fract(p.x), fract(p.y), fract(p.z)};
    const auto corner = [&](float kx, float ky, float kz) {
        const V3 k{kx, ky, kz};
        return dot(rng3(cell + k), f - k);
    };
    const float fx = perlin_fade(f.x), fy = perlin_fade(f.y), fz = perlin_fade(f.z);
    const float y0 = mix(mix(corner(0, 0, 0), corner(1, 0, 0), fx), mix(corner(0, 1, 0), corner(1, 1, 0), fx), fy);
    const float y1 = mix(mix(corner(0, 0, 1), corner(1, 0, 1), fx), mix(corner(0, 1, 1), corner(1, 1, 1), fx), fy);
    return mix(y0, y1, fz);
}
// Each octave doubles the frequency and halves the weight. Four octaves weigh 0.5 + 0.25 + 0.125 +
// 0.0625 = 0.9375; n = 0 gives 0.
inline float fractal3(V3 p, int n) {
    float sum = 0, scale = 1, weight = 0.5F;
    for (int j = 0; j < n; ++j) {
        sum += perlin3(p * scale) * weight;
        scale *= 2;
        weight *= 0.5F;
    }
    return sum;
}
inline float pulse_core(float x, float k) { return 1.0F / ((k * x) * (k * x) + 1.0F); }
// Rescales the bell so that it is 1 at x0, 0 at x = 0 and x = 2 * x0, and negative beyond them.
// Neither k nor x0 may be 0, or this divides 0 by 0.
inline float pulse_normalized(float x, float k, float x0) {
    return (pulse_core(x - x0, k) - pulse_core(x0, k)) / (1.0F - pulse_core(x0, k));
}
// A train of pulses w wide with gaps of g: the peak lies at w / 2, and the maximum with 0 flattens
// the negative tail into the gap. Negative x is mirrored.
inline float pulses(float x, float k, float w, float g) {
    return std::max(pulse_normalized(std::fmod(std::fabs(x), w + g), k, w / 2.0F), 0.0F);
}
// Signed distance to a box given by its half sides: negative inside, Euclidean outside, also
// around the corners.
inline float box_distance(V2 p, V2 centre, V2 half) {
    const V2 q{std::fabs(p.x - centre.x) - half.x, std::fabs(p.y - centre.y) - half.y};
    return std::min(std::max(q.x, q.y), 0.0F) + length({std::max(q.x, 0.0F), std::max(q.y, 0.0F)});
}
inline float to_linear(float s) { return s <= 0.04045F ? s / 12.92F : std::pow((s + 0.055F) / 1.055F, 2.4F); }
inline float to_srgb(float l) { return l <= 0.0031308F ? 12.92F * l : 1.055F * std::pow(l, 1.0F / 2.4F) - 0.055F; }

// A measure lasts 4 * 60 / 55 = 4.36 s and holds a strong pulse, a weak one, a medium one and a
// weak one, a quarter apart. At t = 0.4 just the strong pulse is on, at its peak, and the result
// is about 0.3. The noise factor makes the level flicker by up to 35 %.
inline float the_rhythm(float t) {
    const float quarter = 60.0F / 55.0F, measure = 4 * quarter, half = 2 * quarter;
    const float strong = pulses(t, 1, 0.8F, measure - 0.8F);
    const float medium = 0.5F * pulses(t + half, 1, 0.4F, measure - 0.4F);
    const float weak = 0.25F * pulses(t + quarter, 1, 0.2F, half - 0.2F);
    return (strong + medium + weak) * 0.3F * (1.0F + 0.35F * perlin1(20.0F * t));
}

inline V2 the_heat(V2 uv, float t) {
    // Full strength inside the inner box, falling to 0 at the picture's edge: at uv.x = 1 the
    // distance is 0.025, so the fade is 1 - 1 = 0.
    const float fade = std::clamp(1.0F - box_distance(uv, {0.5F, 0.5F}, {0.475F, 0.475F}) / 0.025F, 0.0F, 1.0F);
    // Scaling y by the page's height over its width makes the rings around the source round on the
    // page rather than in uv.
    const float dist = length((uv - V2{0.5175F, 0.863F}) * V2{1.0F, 3543.75F / 2505.75F} * 0.2F);
    const float pn = 0.75F * fractal3({10 * uv.x, 10 * uv.y, 0.5F * t}, 4);
    const float rhythm = the_rhythm(t);
    const float noise_strength = 1.5F * (0.5F + dist) * (1 + rhythm);
    const float pulse_strength = 0.3F * (0.5F + 0.5F * dist) * (1 + rhythm) * (1 + pn);
    const float noise = perlin3({50 * uv.x, 50 * uv.y, 8 * t});
    const float pd = dist + 0.05F * pn;
    // Subtracting 0.07 * t moves the rings outwards. Their spacing is 0.035 + 0.003 = 0.038, so
    // one passes a point about every 0.54 s. The y component below is read 0.002 further along, so
    // the two do not peak together.
    const float px = pulses(pd - 0.07F * t, 1, 0.035F, 0.003F);
    const float py = pulses(pd + 0.002F - 0.07F * t, 1, 0.035F, 0.003F);
    return V2{px * pulse_strength + noise * noise_strength, py * pulse_strength + noise * noise_strength} * fade;
}

// Lays a grid over uv that scrolls with t and draws one spark per cell. Just the cell that holds
// the pixel is evaluated, so a spark's light ends at its cell's border.
inline V3 the_spark(V2 uv, float t, float cells, float size) {
    const V2 g = V2{0, t} + cells * uv;
    const V2 cell{std::floor(g.x), std::floor(g.y)};
    const V2 local{fract(g.x), fract(g.y)};
    const V2 h = rng22_positive(cell);
    // The scale of 0.66 keeps the orbiting point inside its cell at any angle: the farthest start
    // is a corner, 0.707 from the centre, and 0.707 * 0.66 = 0.467 is below 0.5.
    const V2 point = rotate_and_scale_around(h, {0.5F, 0.5F}, 0.5F * t * (2 * (h.x + h.y) - 1), 0.66F);
    const V2 a = 2.0F * g + V2{0.5F * t, 0.5F * t}, b = -2.0F * g + V2{0.5F * t, 0.5F * t};
    const V2 wobble{fractal3({a.x, a.y, 0}, 2), fractal3({b.x, b.y, 0}, 2)};
    const V2 r = local + 0.1F * wobble - point;
    const V2 hc = h - V2{0.5F, 0.5F};
    // The smaller y weight stretches the spark along y, and the cell's hash varies its
    // proportions: the x weight lies between 0.5 and 0.7.
    const float core = length(r * (V2{0.6F, 0.35F} + V2{0.2F, 0.1F} * hc));
    const float glow = length(r * (V2{0.45F, 0.25F} + V2{0.1F, 0.05F} * hc));
    const V3 tint{0.4F * hc.x, 0.2F * hc.y, 0};
    const float glow_fade = 1 - smoothstep(0, 7.5F * size, glow);
    const V3 color = (1 - smoothstep(0.6F * size, 3 * size, core)) * (V3{1, 0.5F, 0} + tint) +
                     glow_fade * glow_fade * glow_fade * (V3{0.7F, 0.3F, 0} + tint);
    // Each cell draws its own heights for fading in (o) and out (i) along uv.y. A cell whose o
    // exceeds i by 0.5 or more stays dark, which thins out the sparks.
    const float o = rng1_positive(dot(cell, {32.128F, 75.844F}));
    const float i = rng1_positive(dot(cell, {84.128F, 43.362F}));
    return color * (smoothstep(o - 0.25F, o + 0.25F, uv.y) * (1 - smoothstep(i - 0.25F, i + 0.25F, uv.y)));
}

// One group of six spark layers: layer j adds j times the matching step to the time factor, angle,
// cell count and size. extent is the full side of the lit area. The table in the_fire fills the
// fields by position, so their order matters.
struct Flame {
    float time_factor, time_offset, time_step, angle, angle_step, cells, cell_step, size_step;
    V2 centre, extent;
};

inline V3 the_fire(V2 uv, float t) {
    const float rhythm = the_rhythm(t);
    // The beat drives both size and brightness: a rhythm of 0.3 raises size from 0.003 to 0.00375
    // and strength from 0.8 to 2.
    const float size = 0.003F + rhythm / 400;
    const float strength = 4 * rhythm + 0.8F;
    const Flame flames[] = {{1.5F, 0, -0.025F, 2.4F, 0.05F, 10, 4, 0.00015F, {0.25F, 0.72F}, {0.3F, 0.35F}},
                            {1.5F, 25, -0.025F, 3.4F, 0.05F, 10, 4, 0.00015F, {0.75F, 0.75F}, {0.3F, 0.35F}},
                            {1.8F, 0, -0.05F, 2.8F, 0.05F, 6, 4, 0.0004F, {0.5F, 0.6F}, {0.5F, 0.7F}}};
    V3 sum;
    for (const auto& f : flames) {
        const float time = f.time_factor * t + f.time_offset;
        for (int j = 0; j < 6; ++j) {
            const float fj = float(j);
            // Uses the unturned uv, so the lit area stays in place while the layers' grids are
            // turned within it. It fades to 0 over 0.1 outside the box.
            const float area_fade = std::clamp(1 - box_distance(uv, f.centre, f.extent / 2.0F) / 0.1F, 0.0F, 1.0F);
            const V2 turned = rotate_and_scale_around(uv, {0.5F, 0.5F}, f.angle + fj * f.angle_step, 1);
            sum = sum + the_spark(turned, 3 * (time * (1 + fj * f.time_step) + 100 * fj), f.cells + fj * f.cell_step,
                                  size + fj * f.size_step) *
                            area_fade;
        }
    }
    return sum * strength;
}

// The page: each sample of pixel (x, y) as straight RGBA in 0..1 (alpha 0 where nothing is drawn).
using SampleFn = std::function<V4(int x, int y, int sample)>;

// Resolves the samples of one pixel. Each is blended over bg in sRGB values first, and the average
// is then taken in linear light; swapping the steps changes edge pixels. Half black and half white
// samples give about 0.735, not 0.5. samples must be at least 1.
inline V4 read_pixel(V3 bg, int x, int y, int samples, const SampleFn& page) {
    V4 sum;
    for (int i = 0; i < samples; ++i) {
        const V4 raw = page(x, y, i);
        const V3 mixed{mix(bg.x, raw.x, raw.w), mix(bg.y, raw.y, raw.w), mix(bg.z, raw.z, raw.w)};
        sum = {sum.x + to_linear(mixed.x), sum.y + to_linear(mixed.y), sum.z + to_linear(mixed.z), sum.w + raw.w};
    }
    const float n = float(samples);
    return {to_srgb(sum.x / n), to_srgb(sum.y / n), to_srgb(sum.z / n), sum.w / n};
}

inline V4 the_vorn(V3 bg, V2 pos, int width, int height, int samples, const SampleFn& page) {
    // Pixel centres lie at half coordinates, so pos.x = 2.5 gives q.x = 2 and a fraction of 0,
    // which is pixel 2 unblended.
    const V2 q = pos - V2{0.5F, 0.5F};
    // Clamping repeats the border pixels for positions the heat pushes off the page. At pos.x =
    // 0.2 both columns become 0, so the fraction no longer matters.
    const int x0 = std::clamp(int(std::floor(q.x)), 0, width - 1), y0 = std::clamp(int(std::floor(q.y)), 0, height - 1);
    const int x1 = std::clamp(int(std::floor(q.x)) + 1, 0, width - 1), y1 = std::clamp(int(std::floor(q.y)) + 1, 0, height - 1);
    const float fx = fract(q.x), fy = fract(q.y);
    const auto lerp = [](V4 a, V4 b, float t) {
        return V4{mix(a.x, b.x, t), mix(a.y, b.y, t), mix(a.z, b.z, t), mix(a.w, b.w, t)};
    };
    const V4 upper = lerp(read_pixel(bg, x0, y0, samples, page), read_pixel(bg, x1, y0, samples, page), fx);
    const V4 lower = lerp(read_pixel(bg, x0, y1, samples, page), read_pixel(bg, x1, y1, samples, page), fx);
    return lerp(upper, lower, fy);
}

inline V4 the_heart(V2 uv, float t, V3 bg, V2 pos, int width, int height, int samples, const SampleFn& page) {
    const V2 heat = the_heat(uv, t) * 1.5F;
    const V3 fire = the_fire(uv + heat / 300.0F, t);
    const V4 base = the_vorn(bg, pos + heat, width, height, samples, page);
    // With a rhythm of 0.3 red grows by a factor of 1.525 and blue by 1.05, so beats turn the
    // picture warmer. The result is not clamped and may exceed 1.
    const V3 beat = V3{1, 0.65F, 0.1F} * (the_rhythm(t) * 1.75F) + V3{1, 1, 1};
    return {(base.x + fire.x) * beat.x, (base.y + fire.y) * beat.y, (base.z + fire.z) * beat.z, base.w};
}

// The affine map from clip position to page coordinates of a view-projection (column-major).
struct UvMap {
    float m[6];  // u = m0 x + m1 y + m2, v = m3 x + m4 y + m5
    V2 operator()(V2 clip) const { return {m[0] * clip.x + m[1] * clip.y + m[2], m[3] * clip.x + m[4] * clip.y + m[5]}; }
};
// Solves for the map that sends three projected page corners back to uv: a to (0, 0), b to (1, 0)
// and c to (1, 1). It ignores clip w, so vp must be affine. d is twice the signed area of the
// projected triangle and must not be 0, so the page may not collapse to a line.
inline UvMap uv_map(const std::array<float, 16>& vp) {
    const auto clip = [&](float x, float y) { return V2{vp[0] * x + vp[4] * y + vp[12], vp[1] * x + vp[5] * y + vp[13]}; };
    const V2 a = clip(0, -3543.75F), b = clip(2505.75F, -3543.75F), c = clip(2505.75F, 0);
    const float e = a.x * b.y + a.y * c.x - a.x * c.y - a.y * b.x;
    const float d = e + b.x * c.y - b.y * c.x;
    return {{(c.y - b.y) / d, (b.x - c.x) / d, e / d, (a.y - b.y) / d, (b.x - a.x) / d, (a.x * b.y - a.y * b.x) / d}};
}

}  // namespace qx::core::passes::testing::dezari
