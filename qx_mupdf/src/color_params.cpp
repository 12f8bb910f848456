/*
 * Packs MuPDF's colour parameters into one byte and unpacks them again, with the same bit layout
 * on both sides.
 */
#include "qx_mupdf/color_params.hpp"

namespace qx::mupdf {

std::uint8_t pack_color_params(fz_color_params params)
{
    // An ri of 1 with bp and opm set gives 1 + 4 + 16 = 21.
    return static_cast<std::uint8_t>((params.ri & 3) | (params.bp ? 4 : 0) | (params.op ? 8 : 0) |
                                     (params.opm ? 16 : 0));
}

fz_color_params unpack_color_params(std::uint8_t bits)
{
    fz_color_params params{};
    params.ri = static_cast<std::uint8_t>(bits & 3U);
    params.bp = static_cast<std::uint8_t>((bits >> 2) & 1U);
    params.op = static_cast<std::uint8_t>((bits >> 3) & 1U);
    params.opm = static_cast<std::uint8_t>((bits >> 4) & 1U);
    return params;
}

}  // namespace qx::mupdf
