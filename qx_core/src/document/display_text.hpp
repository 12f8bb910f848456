#pragma once
// A text as shown, with the flag telling whether bidirectional reordering changed it.

#include <cstdint>
#include <string>

namespace qx::core::document {

struct DisplayText {
    std::uint64_t reordered = 0;  // 1 when reordering changed the text, else 0
    std::string text;             // in display order
    bool operator==(const DisplayText&) const = default;
};

// The text in display order with the flag 1 when reordering (each paragraph in the direction of its
// first strong character) changed it; otherwise the text as given with the flag 0.
DisplayText display_text_of(std::string text);

}  // namespace qx::core::document
