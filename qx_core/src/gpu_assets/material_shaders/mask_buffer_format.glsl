#define_import_path vitrel_render::mask_buffer_format
// Generated from the C++ mask format (page_assets/mask_format.hpp) by
// mask_format_glsl(); the assets tests fail when the two differ. Do not edit by hand.

const uint MASK_BUFFER_HEADER_WORDS = 8u;
const uint MASK_BUFFER_BITS_FIELD = 0xFFu;
const uint MASK_BUFFER_TRANSPOSED_BIT = 0x100u;
const uint MASK_BUFFER_NO_MASK = 0xFFFFFFFFu;
const uint MASK_BUFFER_STEADY_LEVEL = 3u;

// Bits per sample by base depth (rows 1, 2, 4, 8 bits) and level (columns 0 to 3 and up).
const uint MASK_BUFFER_BITS_PER_PIXEL[16] = uint[16](
    1u, 4u, 8u, 8u,
    2u, 4u, 8u, 8u,
    4u, 8u, 8u, 8u,
    8u, 8u, 8u, 8u
);
// The value that means full coverage, same rows and columns.
const uint MASK_BUFFER_MAX_VALUE[16] = uint[16](
    1u, 4u, 16u, 64u,
    3u, 12u, 48u, 192u,
    15u, 60u, 240u, 240u,
    255u, 255u, 255u, 255u
);

uint mask_buffer_rule_index(uint base_bits, uint level) {
    return uint(findMSB(base_bits)) * 4u + min(level, MASK_BUFFER_STEADY_LEVEL);
}

uint mask_buffer_mip_bits_per_pixel(uint base_bits, uint level) {
    return MASK_BUFFER_BITS_PER_PIXEL[mask_buffer_rule_index(base_bits, level)];
}

uint mask_buffer_mip_max_value(uint base_bits, uint level) {
    return MASK_BUFFER_MAX_VALUE[mask_buffer_rule_index(base_bits, level)];
}

// max(1, size >> level), also for levels of 32 and more.
uint mask_buffer_mip_side(uint size, uint level) {
    return level >= 32u ? 1u : max(1u, size >> level);
}

// The level's size in bits, rounded up to a multiple of 8.
uint mask_buffer_mip_size_bits(uint width, uint height, uint base_bits, uint level) {
    uint bits = mask_buffer_mip_side(width, level) * mask_buffer_mip_side(height, level) *
                mask_buffer_mip_bits_per_pixel(base_bits, level);
    return (bits + 7u) & ~7u;
}

// Where the level starts in the block's bit stream (the block begins after the header).
uint mask_buffer_mip_offset_bits(uint width, uint height, uint base_bits, uint level) {
    uint offset = 0u;
    for (uint i = 0u; i < level; ++i) {
        offset += mask_buffer_mip_size_bits(width, height, base_bits, i);
    }
    return offset;
}

// Where sample (x, y) of the level starts in the block's bit stream: bit n lies in bit n % 32 of
// the block's word n / 32 and the sample takes mask_buffer_mip_bits_per_pixel bits from there.
uint mask_buffer_sample_bit_offset(uint width, uint height, uint base_bits, uint level, uint x, uint y) {
    return mask_buffer_mip_offset_bits(width, height, base_bits, level) +
           (y * mask_buffer_mip_side(width, level) + x) * mask_buffer_mip_bits_per_pixel(base_bits, level);
}
