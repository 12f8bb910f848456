/*
 * Turns the library's outline items into the Document's flat entry list. read_outline loads the
 * items and passes them on; outline_entries walks them once in pre-order, filling each entry and
 * using a stack of open ancestors to close subtrees.
 */
#include "loading/read_outline.hpp"

#include "document/display_text.hpp"
#include "loading/links_job.hpp"

#include <utility>

namespace qx::core::loading {

std::vector<document::OutlineEntry> outline_entries(const mupdf::DocumentHandle& document,
                                                    std::span<const std::uint64_t> chapter_offsets,
                                                    std::uint64_t chapter_count,
                                                    std::vector<mupdf::OutlineItem> items) {
    std::vector<document::OutlineEntry> entries;
    entries.reserve(items.size());
    // Positions of the entries whose subtree may still grow, deepest on top.
    std::vector<std::uint32_t> open;
    // Depths 0, 1, 1, 0 show the walk: item 2 closes entry 1 with end 2, and item 3 closes entries
    // 2 and 0 with end 3. Entry 3 is never closed and keeps its default end.
    for (mupdf::OutlineItem& item : items) {
        const auto position = static_cast<std::uint32_t>(entries.size());
        // An equal depth closes too, since a sibling ends the subtree before it.
        while (!open.empty() && entries[open.back()].depth >= item.depth) {
            entries[open.back()].end = position;
            open.pop_back();
        }
        open.push_back(position);
        document::OutlineEntry& entry = entries.emplace_back();
        entry.title = document::display_text_of(std::move(item.title));
        if (item.uri) {
            entry.target = link_target(document, chapter_offsets, chapter_count, item.uri->c_str());
        }
        entry.depth = item.depth;
    }
    return entries;
}

std::vector<document::OutlineEntry> read_outline(const mupdf::DocumentHandle& document,
                                                 std::span<const std::uint64_t> chapter_offsets,
                                                 std::uint64_t chapter_count) {
    auto items = mupdf::read_outline_items(document);
    if (!items) {
        return {};
    }
    return outline_entries(document, chapter_offsets, chapter_count, std::move(*items));
}

}  // namespace qx::core::loading
