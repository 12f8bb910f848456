#pragma once
// The document outline as the Document keeps it: one flat list in depth-first order, each entry
// with its depth and the end of its subtree, titles in display order, targets resolved.

#include "document/outline_entry.hpp"
#include "qx_mupdf/document.hpp"
#include "qx_mupdf/outline.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace qx::core::loading {

// The entries of library outline items given in pre-order: titles reordered for display, each
// item's URI resolved by link_target (no target without a URI or when it cannot be resolved),
// and each entry's end one past its last descendant, OUTLINE_TO_END when its subtree runs to the end
// of the list.
std::vector<document::OutlineEntry> outline_entries(const mupdf::DocumentHandle& document,
                                                    std::span<const std::uint64_t> chapter_offsets,
                                                    std::uint64_t chapter_count,
                                                    std::vector<mupdf::OutlineItem> items);

// The document's outline; empty when it has none or its loading fails (nothing is logged).
std::vector<document::OutlineEntry> read_outline(const mupdf::DocumentHandle& document,
                                                 std::span<const std::uint64_t> chapter_offsets,
                                                 std::uint64_t chapter_count);

}  // namespace qx::core::loading
