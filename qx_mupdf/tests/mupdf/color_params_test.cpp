// Colour parameters packed into a byte and back.
#include "qx_mupdf/color_params.hpp"

#include <gtest/gtest.h>

namespace qx::mupdf {
namespace {

TEST(ColorParams, EveryCombinationSurvivesTheByte)
{
    // Two bits for ri and one each for bp, op and opm give 32 combinations.
    for (unsigned bits = 0; bits < 32; ++bits) {
        fz_color_params params{};
        // For bits 22 (binary 10110): ri is 2, bp 1, op 0 and opm 1.
        params.ri = static_cast<std::uint8_t>(bits & 3U);
        params.bp = static_cast<std::uint8_t>((bits >> 2) & 1U);
        params.op = static_cast<std::uint8_t>((bits >> 3) & 1U);
        params.opm = static_cast<std::uint8_t>((bits >> 4) & 1U);
        const std::uint8_t packed = pack_color_params(params);
        // Fixes the layout of the byte too, which a round trip alone would not.
        EXPECT_EQ(packed, bits);
        const fz_color_params back = unpack_color_params(packed);
        EXPECT_EQ(back.ri, params.ri) << bits;
        EXPECT_EQ(back.bp, params.bp) << bits;
        EXPECT_EQ(back.op, params.op) << bits;
        EXPECT_EQ(back.opm, params.opm) << bits;
    }
    // ri 1 in the low bits plus bp at bit 2: 1 + 4 = 5.
    EXPECT_EQ(pack_color_params(fz_default_color_params), 5);  // relative colorimetric, black point
}

}  // namespace
}  // namespace qx::mupdf
