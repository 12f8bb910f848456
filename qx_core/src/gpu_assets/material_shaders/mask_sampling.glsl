#define_import_path vitrel_render::mask_sampling
// Reads the bit-packed masks of an atlas's mask buffer (one buffer holds every mask of an atlas at
// 1, 2, 4 or 8 bits per texel): a magnified mask takes its nearest level-0 texel, a minified one
// blends two levels bilinearly. The level rules come from the mask format module. The buffer is
// binding 2 of the material's group: group 1 in the opaque pipelines, group 3 (BLEND_IMAGE) in
// the transparent ones.

#import vitrel_render::mask_buffer_format

#ifdef BLEND_IMAGE
layout(set = 3, binding = 2) readonly buffer MaskBuffer {
    uint mask_buffer[];
};
#else
layout(set = 1, binding = 2) readonly buffer MaskBuffer {
    uint mask_buffer[];
};
#endif

// One level of a mask: its size, bits per texel, maximum value and first bit in the block.
struct MaskLevel {
    uvec2 size;
    uint bits;
    uint max_value;
    uint offset_bits;
};

MaskLevel mask_level(uvec2 size, uint base_bits, uint level) {
    return MaskLevel(uvec2(mask_buffer_format::mask_buffer_mip_side(size.x, level),
                           mask_buffer_format::mask_buffer_mip_side(size.y, level)),
                     mask_buffer_format::mask_buffer_mip_bits_per_pixel(base_bits, level),
                     mask_buffer_format::mask_buffer_mip_max_value(base_bits, level),
                     mask_buffer_format::mask_buffer_mip_offset_bits(size.x, size.y, base_bits, level));
}

float read_mask_buffer_alpha(uint mask_index, MaskLevel level, uvec2 texel) {
    uint bit = level.offset_bits + (texel.y * level.size.x + texel.x) * level.bits;
    uint word = mask_buffer[mask_index + mask_buffer_format::MASK_BUFFER_HEADER_WORDS + (bit >> 5u)];
    uint value = bitfieldExtract(word, int(bit & 31u), int(level.bits));
    return float(value) / float(level.max_value);
}

// A u32 of a float that may be negative: negative values become 0.
uvec2 clamped_texel(vec2 at, uvec2 size) {
    return min(uvec2(max(at, vec2(0.0))), size - uvec2(1u));
}

float sample_mask_buffer_bilinear(uint mask_index, MaskLevel level, vec2 q) {
    vec2 s = q * vec2(level.size) - vec2(0.5);
    vec2 base = floor(s);
    uvec2 t0 = clamped_texel(base, level.size);
    uvec2 t1 = min(t0 + uvec2(1u), level.size - uvec2(1u));
    vec2 f = s - base;
    float top = mix(read_mask_buffer_alpha(mask_index, level, t0),
                    read_mask_buffer_alpha(mask_index, level, uvec2(t1.x, t0.y)), f.x);
    float bottom = mix(read_mask_buffer_alpha(mask_index, level, uvec2(t0.x, t1.y)),
                       read_mask_buffer_alpha(mask_index, level, t1), f.x);
    return mix(top, bottom, f.y);
}

// The coverage in 0..1 of the mask at mask_index for the texture coordinate uv, whose screen
// derivatives are taken by the caller in uniform control flow.
float sample_mask_buffer(vec2 uv, vec2 uv_dx, vec2 uv_dy, uint mask_index) {
    if (mask_index == mask_buffer_format::MASK_BUFFER_NO_MASK) {
        return 1.0;
    }
    uint mips = mask_buffer[mask_index];
    uvec2 size = uvec2(mask_buffer[mask_index + 1u], mask_buffer[mask_index + 2u]);
    uint packed = mask_buffer[mask_index + 3u];
    vec2 scale = uintBitsToFloat(uvec2(mask_buffer[mask_index + 4u], mask_buffer[mask_index + 5u]));
    vec2 offset = uintBitsToFloat(uvec2(mask_buffer[mask_index + 6u], mask_buffer[mask_index + 7u]));
    uint base_bits = packed & mask_buffer_format::MASK_BUFFER_BITS_FIELD;

    vec2 q = uv * scale + offset;
    vec2 q_dx = uv_dx * scale;
    vec2 q_dy = uv_dy * scale;
    if ((packed & mask_buffer_format::MASK_BUFFER_TRANSPOSED_BIT) != 0u) {
        q = q.yx;
        q_dx = q_dx.yx;
        q_dy = q_dy.yx;
    }

    vec2 dx = q_dx * vec2(size);
    vec2 dy = q_dy * vec2(size);
    float level = max(0.0, 0.5 * log2(max(dot(dx, dx), dot(dy, dy))));
    if (level == 0.0) {
        return read_mask_buffer_alpha(mask_index, mask_level(size, base_bits, 0u),
                                      clamped_texel(floor(q * vec2(size)), size));
    }
    uint lo = min(uint(floor(level)), mips - 1u);
    uint hi = min(uint(ceil(level)), mips - 1u);
    float low = sample_mask_buffer_bilinear(mask_index, mask_level(size, base_bits, lo), q);
    if (lo >= hi) {
        return low;
    }
    float high = sample_mask_buffer_bilinear(mask_index, mask_level(size, base_bits, hi), q);
    return mix(low, high, fract(level));
}
