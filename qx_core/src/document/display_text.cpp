/*
 * Tries the bidirectional reordering first and moves the given text into the result only when that
 * returns nothing.
 */
#include "document/display_text.hpp"

#include "document/reorder_bidi_text.hpp"

#include <optional>
#include <utility>

namespace qx::core::document {

DisplayText display_text_of(std::string text) {
    if (std::optional<std::string> reordered = reorder_bidi_text(text, false)) {
        return {1, std::move(*reordered)};
    }
    return {0, std::move(text)};
}

}  // namespace qx::core::document
