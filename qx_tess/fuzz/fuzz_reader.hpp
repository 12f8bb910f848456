#pragma once
// Reads a fuzz input as bytes and raw f32 values; past its end everything reads as 0.

#include <cstdint>
#include <cstring>

namespace qx::tess::fuzz {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    float f32() {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= std::uint32_t(byte()) << (8 * i);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
};

}  // namespace qx::tess::fuzz
