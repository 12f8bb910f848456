#pragma once
// How far a library image is decoded: never beyond a pixel budget, whatever size its file claims
// (a file of a few hundred bytes may claim 20,000 × 20,000 pixels). Kinds the library decodes in
// a stream (JPEG, the filters of PDF images) are decoded halved as often as needed, as the
// library halves them while it reads; kinds it decodes whole first (PNG, TIFF, GIF, BMP, PNM,
// JPEG XR, JPEG 2000) cannot be, and one beyond the budget is not decoded at all
// (mupdf::halves_while_decoding tells the two apart).

#include <cstdint>
#include <optional>

namespace qx::core::page_assets {

// 2^27 pixels: 512 MiB as RGBA, more than a page can show at any zoom the textures allow.
inline constexpr std::uint64_t DECODE_PIXEL_BUDGET = std::uint64_t{1} << 27;

// How many times (0 to 6) a `width` × `height` image is halved on decoding to fit `budget`
// pixels; none when it cannot be brought within it: it is decoded whole only and too large, or
// needs more halvings than the library makes (6, and only while both sides stay above 2).
std::optional<int> decode_halvings(std::uint64_t width, std::uint64_t height, bool halves_while_decoding,
                                   std::uint64_t budget = DECODE_PIXEL_BUDGET);

}  // namespace qx::core::page_assets
