#pragma once
// One item of the document outline, flattened depth first.

#include "document/display_text.hpp"
#include "document/links.hpp"

#include <cstdint>
#include <limits>
#include <optional>

namespace qx::core::document {

inline constexpr std::uint32_t OUTLINE_TO_END = std::numeric_limits<std::uint32_t>::max();

struct OutlineEntry {
    DisplayText title;
    std::optional<LinkTarget> target;  // none when the item has no URI
    std::uint32_t end = OUTLINE_TO_END;  // one past the last descendant in the flat list
    std::uint32_t depth = 0;             // 0 at top level
    std::uint8_t flags = 0;
};

}  // namespace qx::core::document
