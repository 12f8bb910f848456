#pragma once
// The document outline as the library reads it, flattened depth first.

#include "qx_mupdf/document.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx::mupdf {

struct OutlineItem {
    std::string title;               // UTF-8, invalid sequences replaced; empty when absent
    std::optional<std::string> uri;  // none when the item has no URI
    std::uint32_t depth = 0;         // 0 at top level, one more per level below
};

// Every item in pre-order: a parent right before its children, siblings in order. Empty when the
// document has no outline; a failure to load the outline is an error.
Result<std::vector<OutlineItem>> read_outline_items(const DocumentHandle& document);

}  // namespace qx::mupdf
