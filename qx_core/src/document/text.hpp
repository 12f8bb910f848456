#pragma once
// The Document's text: TextData records (immutable once built, shared by reference count with the
// search tasks), the holder DocumentText, and the selection.

#include "gpu_assets/mesh.hpp"
#include "page_assets/asset_storage.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qx::core::document {

// The text of one page (a page range) within a TextData.
struct PageTextRange {
    std::uint64_t page = 0;
    std::uint32_t text_start = 0;  // byte range of the page's text
    std::uint32_t text_end = 0;
};

// The text of a page or of the whole document, with its search tables.
struct TextData {
    std::string search_text;                  // `text` with ASCII capitals lowered
    std::vector<std::uint32_t> suffix_array;  // byte positions of search_text, sorted by suffix
    std::string text;                         // UTF-8
    std::vector<std::uint32_t> byte_segments;  // per byte of text: the segment holding it
    std::vector<PageTextRange> page_ranges;
};

using SharedTextData = std::shared_ptr<const TextData>;

// One TextData for the whole document: entry p of its page ranges belongs to page p.
struct WholeDocumentText {
    SharedTextData text;
};

// One slot per page, filled as pages finish, with the number of installations so far.
struct PerPageText {
    std::vector<SharedTextData> pages;  // null: not arrived
    std::uint64_t installed = 0;
};

using DocumentText = std::variant<PerPageText, WholeDocumentText>;

struct TextSelection {
    std::string text;  // in stored order
    page_assets::StoredAsset<gpu_assets::VitrelMesh<gpu_assets::HighlightVertex>> highlight;
    std::uint64_t page = 0;
    std::uint64_t first_glyph = 0;
    std::uint64_t end_glyph = 0;  // exclusive
    std::uint32_t index_count = 0;
};

}  // namespace qx::core::document
