#define_import_path vitrel_render::blend
// The colour arithmetic of PDF transparency (ISO 32000-2, section 11.3): the sixteen blend modes
// numbered in the standard's order (0 Normal ... 11 Exclusion separable, 12 Hue, 13 Saturation,
// 14 Color, 15 Luminosity), each composited in an ordinary form and in the form of an element
// of a knockout group, and the alpha helpers that go with them.
//
// Colours come and go premultiplied (rgb already multiplied by a). The blend function B(Cb, Cs)
// works on the unpremultiplied colours Cb = b.rgb / b.a and Cs = s.rgb / s.a (0 where the alpha
// is 0), and the result is the standard's compositing formula in premultiplied form:
//   rgb = (1 - s.a) b.rgb + (1 - b.a) s.rgb + b.a s.a B(Cb, Cs),  a = union(b.a, s.a).
// The knockout form composites the element over the group's initial backdrop b and keeps what
// earlier elements left in proportion to 1 - shape:
//   rgb = ordinary(b, s).rgb + (1 - k) (p.rgb - b.rgb),           a = union(b.a, g),
// with p the group's colour before the element, k the element's shape and g the group alpha
// after it. A mode number above 15 gives transparent black.

const uint MODE_COUNT = 16u;

float compute_union(float b, float s) {
    return b + s - b * s;
}

float compute_knockout_group_alpha(float s_alpha, float s_shape, float group_alpha) {
    return (1.0 - s_shape) * group_alpha + s_alpha;
}

vec3 unpremultiply(vec4 c) {
    return c.a > 0.0 ? clamp(c.rgb / c.a, vec3(0.0), vec3(1.0)) : vec3(0.0);
}

// ---- separable modes, one channel, unpremultiplied -----------------------------------------

float hard_light(float cb, float cs) {
    if (cs <= 0.5) {
        return cb * 2.0 * cs;
    }
    float t = 2.0 * cs - 1.0;
    return cb + t - cb * t;
}

// ColorDodge and ColorBurn as ISO 32000-2 defines them: a black backdrop stays black under
// ColorDodge and a white one stays white under ColorBurn, whatever the source.
float color_dodge(float cb, float cs) {
    if (cb <= 0.0) {
        return 0.0;
    }
    if (cs >= 1.0) {
        return 1.0;
    }
    return min(1.0, cb / (1.0 - cs));
}

float color_burn(float cb, float cs) {
    if (cb >= 1.0) {
        return 1.0;
    }
    if (cs <= 0.0) {
        return 0.0;
    }
    return 1.0 - min(1.0, (1.0 - cb) / cs);
}

float soft_light(float cb, float cs) {
    if (cs <= 0.5) {
        return cb - (1.0 - 2.0 * cs) * cb * (1.0 - cb);
    }
    float d = cb <= 0.25 ? ((16.0 * cb - 12.0) * cb + 4.0) * cb : sqrt(cb);
    return cb + (2.0 * cs - 1.0) * (d - cb);
}

float separable(uint mode, float cb, float cs) {
    switch (mode) {
    case 1u: return cb * cs;
    case 2u: return cb + cs - cb * cs;
    case 3u: return hard_light(cs, cb);
    case 4u: return min(cb, cs);
    case 5u: return max(cb, cs);
    case 6u: return color_dodge(cb, cs);
    case 7u: return color_burn(cb, cs);
    case 8u: return hard_light(cb, cs);
    case 9u: return soft_light(cb, cs);
    case 10u: return abs(cb - cs);
    case 11u: return cb + cs - 2.0 * cb * cs;
    default: return cs;
    }
}

// ---- non-separable modes ---------------------------------------------------------------------

float compute_luminosity(vec3 c) {
    return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}

float compute_saturation(vec3 c) {
    return max(c.r, max(c.g, c.b)) - min(c.r, min(c.g, c.b));
}

vec3 clip_color(vec3 c) {
    float l = compute_luminosity(c);
    float n = min(c.r, min(c.g, c.b));
    float x = max(c.r, max(c.g, c.b));
    if (n < 0.0) {
        c = vec3(l) + (c - vec3(l)) * l / (l - n);
    }
    if (x > 1.0) {
        c = vec3(l) + (c - vec3(l)) * (1.0 - l) / (x - l);
    }
    return c;
}

vec3 set_luminosity(vec3 c, float l) {
    return clip_color(c + vec3(l - compute_luminosity(c)));
}

// Sorts the three components with three compare-and-swap steps (equal ones keep their order),
// rescales them to saturation s, then puts them back.
vec3 set_saturation(vec3 c, float s) {
    float v[3] = float[3](c.r, c.g, c.b);
    uint i[3] = uint[3](0u, 1u, 2u);
    if (v[i[0]] > v[i[1]]) { uint t = i[0]; i[0] = i[1]; i[1] = t; }
    if (v[i[1]] > v[i[2]]) { uint t = i[1]; i[1] = i[2]; i[2] = t; }
    if (v[i[0]] > v[i[1]]) { uint t = i[0]; i[0] = i[1]; i[1] = t; }
    float lo = v[i[0]];
    float mid = v[i[1]];
    float hi = v[i[2]];
    float r[3];
    if (hi > lo) {
        r[i[1]] = (mid - lo) * s / (hi - lo);
        r[i[2]] = s;
    } else {
        r[i[1]] = 0.0;
        r[i[2]] = 0.0;
    }
    r[i[0]] = 0.0;
    return vec3(r[0], r[1], r[2]);
}

vec3 blend_function(uint mode, vec3 cb, vec3 cs) {
    switch (mode) {
    case 12u: return set_luminosity(set_saturation(cs, compute_saturation(cb)), compute_luminosity(cb));
    case 13u: return set_luminosity(set_saturation(cb, compute_saturation(cs)), compute_luminosity(cb));
    case 14u: return set_luminosity(cs, compute_luminosity(cb));
    case 15u: return set_luminosity(cb, compute_luminosity(cs));
    default:
        return vec3(separable(mode, cb.r, cs.r), separable(mode, cb.g, cs.g), separable(mode, cb.b, cs.b));
    }
}

// ---- the compositing forms -------------------------------------------------------------------

vec3 composite_rgb(uint mode, vec4 b, vec4 s) {
    vec3 mixed = blend_function(mode, unpremultiply(b), unpremultiply(s));
    return (1.0 - s.a) * b.rgb + (1.0 - b.a) * s.rgb + (b.a * s.a) * mixed;
}

vec4 compute_blend(uint mode, vec4 backdrop_color, vec4 source_color) {
    if (mode >= MODE_COUNT) {
        return vec4(0.0);
    }
    return vec4(composite_rgb(mode, backdrop_color, source_color), compute_union(backdrop_color.a, source_color.a));
}

vec4 compute_knockout_blend(uint mode, vec4 backdrop_color, vec4 previous_color, vec4 element_color,
                            float element_shape, float group_alpha) {
    if (mode >= MODE_COUNT) {
        return vec4(0.0);
    }
    vec3 rgb = composite_rgb(mode, backdrop_color, element_color) +
               (1.0 - element_shape) * (previous_color.rgb - backdrop_color.rgb);
    return vec4(rgb, compute_union(backdrop_color.a, group_alpha));
}
