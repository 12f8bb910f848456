#pragma once
// A double-precision reference of PDF blending (ISO 32000-2, section 11.3): the blend function
// B(Cb, Cs) of the sixteen modes on unpremultiplied colours, and the compositing formulas on
// premultiplied colours that the GPU's blend module evaluates in single precision, in the
// ordinary form and in the knockout form (element shape k, previous colour p, group alpha g).
// ColorDodge gives B = 0 where Cb = 0 and ColorBurn B = 1 where Cb = 1, whatever Cs.

#include <algorithm>
#include <array>
#include <cmath>

namespace qx::core::testing::blend_reference {

using Rgb = std::array<double, 3>;
using Rgba = std::array<double, 4>;  // premultiplied

inline double separable(int mode, double b, double s) {
    const auto hard_light = [](double cb, double cs) {
        return cs <= 0.5 ? cb * 2 * cs : cb + (2 * cs - 1) - cb * (2 * cs - 1);
    };
    switch (mode) {
    case 1: return b * s;
    case 2: return b + s - b * s;
    case 3: return hard_light(s, b);
    case 4: return std::min(b, s);
    case 5: return std::max(b, s);
    case 6: return b <= 0 ? 0 : s >= 1 ? 1 : std::min(1.0, b / (1 - s));
    case 7: return b >= 1 ? 1 : s <= 0 ? 0 : 1 - std::min(1.0, (1 - b) / s);
    case 8: return hard_light(b, s);
    case 9: {
        if (s <= 0.5) return b - (1 - 2 * s) * b * (1 - b);
        const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
        return b + (2 * s - 1) * (d - b);
    }
    case 10: return std::abs(b - s);
    case 11: return b + s - 2 * b * s;
    default: return s;
    }
}

inline double lum(const Rgb& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }

inline Rgb clip_color(Rgb c) {
    const double l = lum(c);
    const double n = std::min({c[0], c[1], c[2]});
    const double x = std::max({c[0], c[1], c[2]});
    for (double& v : c) {
        if (n < 0) v = l + (v - l) * l / (l - n);
        if (x > 1) v = l + (v - l) * (1 - l) / (x - l);
    }
    return c;
}

inline Rgb set_lum(Rgb c, double l) {
    const double d = l - lum(c);
    for (double& v : c) v += d;
    return clip_color(c);
}

inline double sat(const Rgb& c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }

inline Rgb set_sat(Rgb c, double s) {
    std::array<double*, 3> o{&c[0], &c[1], &c[2]};
    std::sort(o.begin(), o.end(), [](const double* a, const double* b) { return *a < *b; });
    if (*o[2] > *o[0]) {
        *o[1] = (*o[1] - *o[0]) * s / (*o[2] - *o[0]);
        *o[2] = s;
    } else {
        *o[1] = 0;
        *o[2] = 0;
    }
    *o[0] = 0;
    return c;
}

inline Rgb blend(int mode, const Rgb& b, const Rgb& s) {
    switch (mode) {
    case 12: return set_lum(set_sat(s, sat(b)), lum(b));
    case 13: return set_lum(set_sat(b, sat(s)), lum(b));
    case 14: return set_lum(s, lum(b));
    case 15: return set_lum(b, lum(s));
    default:
        return {separable(mode, b[0], s[0]), separable(mode, b[1], s[1]), separable(mode, b[2], s[2])};
    }
}

inline double unite(double a, double b) { return a + b - a * b; }

inline Rgb unpremultiply(const Rgba& c) {
    if (c[3] <= 0) return {0, 0, 0};
    return {std::clamp(c[0] / c[3], 0.0, 1.0), std::clamp(c[1] / c[3], 0.0, 1.0), std::clamp(c[2] / c[3], 0.0, 1.0)};
}

// Source s over backdrop b with `mode` (modes above 15 give transparent black).
inline Rgba composite(int mode, const Rgba& b, const Rgba& s) {
    if (mode < 0 || mode > 15) return {0, 0, 0, 0};
    const Rgb mixed = blend(mode, unpremultiply(b), unpremultiply(s));
    Rgba out{};
    for (int k = 0; k < 3; ++k) out[k] = (1 - s[3]) * b[k] + (1 - b[3]) * s[k] + b[3] * s[3] * mixed[k];
    out[3] = unite(b[3], s[3]);
    return out;
}

// An element of shape k of a knockout group whose initial backdrop is b and whose colour before
// the element is p; g is the group alpha after the element.
inline Rgba knockout_composite(int mode, const Rgba& b, const Rgba& p, const Rgba& s, double k, double g) {
    if (mode < 0 || mode > 15) return {0, 0, 0, 0};
    Rgba out = composite(mode, b, s);
    for (int c = 0; c < 3; ++c) out[c] += (1 - k) * (p[c] - b[c]);
    out[3] = unite(b[3], g);
    return out;
}

inline double knockout_group_alpha(double s_alpha, double s_shape, double group_alpha) {
    return (1 - s_shape) * group_alpha + s_alpha;
}

}  // namespace qx::core::testing::blend_reference
