#include "page_assets/image_decode_budget.hpp"

namespace qx::core::page_assets {

std::optional<int> decode_halvings(std::uint64_t width, std::uint64_t height, bool halves_while_decoding,
                                   std::uint64_t budget) {
    constexpr int LIBRARY_MOST = 6;
    for (int halvings = 0; halvings <= LIBRARY_MOST; ++halvings) {
        const std::uint64_t w = width >> halvings;
        const std::uint64_t h = height >> halvings;
        if (w * h <= budget) return halvings;
        // The library halves once more only while both sides stay at least 3 after it.
        if (!halves_while_decoding || (width >> (halvings + 1)) < 3 || (height >> (halvings + 1)) < 3) break;
    }
    return std::nullopt;
}

}  // namespace qx::core::page_assets
