#pragma once
// The Document's text: TextData records (immutable once built, shared by reference count with the
// search tasks), the holder DocumentText, and the selection.

#include "capture/layered_rtree.hpp"
#include "document/layers.hpp"
#include "gpu_assets/mesh.hpp"
#include "page_assets/asset_storage.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qx::core::document {

// A glyph's quad in page space is the parallelogram origin, origin + u_axis, origin + u_axis +
// v_axis, origin + v_axis; u_axis runs along the writing direction, v_axis across it.
struct TextGlyph {
    std::array<float, 2> origin{};
    std::array<float, 2> u_axis{};
    std::array<float, 2> v_axis{};
    std::uint32_t segment = 0;        // the TextSegment owning the glyph
    std::uint8_t joins_previous = 0;  // highlighted as one quad with the glyph before
};

// A quad is degenerate when an axis, or the area the axes span, is below 2^-21 (squared lengths
// and the absolute cross product): it gets no highlight quad of its own.
inline constexpr float DEGENERATE_QUAD_LIMIT = 4.76837158e-7F;

constexpr bool is_degenerate_quad(std::array<float, 2> u_axis, std::array<float, 2> v_axis) {
    const float cross = u_axis[0] * v_axis[1] - u_axis[1] * v_axis[0];
    return u_axis[0] * u_axis[0] + u_axis[1] * u_axis[1] < DEGENERATE_QUAD_LIMIT ||
           v_axis[0] * v_axis[0] + v_axis[1] * v_axis[1] < DEGENERATE_QUAD_LIMIT ||
           (cross < 0.0F ? -cross : cross) < DEGENERATE_QUAD_LIMIT;
}

// One extracted character, separator space or text-only piece; text ranges are contiguous and
// cover the whole text, glyph ranges never go backwards.
struct TextSegment {
    std::uint32_t text_start = 0;  // byte offsets, end exclusive, on character boundaries
    std::uint32_t text_end = 0;
    std::uint32_t glyph_start = 0;  // empty for a text-only segment
    std::uint32_t glyph_end = 0;
    LayerRef layer = 0;
};

// The part of a TextData that belongs to one page; the ranges of a TextData are in page order.
struct PageTextRange {
    std::uint64_t page = 0;
    std::uint32_t text_start = 0;
    std::uint32_t text_end = 0;
    std::uint32_t glyph_start = 0;
    std::uint32_t glyph_end = 0;
};

// An entry of a page's glyph tree: the glyph's quad and its index into `glyphs`.
struct GlyphQuadEntry {
    std::array<float, 2> origin{};
    std::array<float, 2> u_axis{};
    std::array<float, 2> v_axis{};
    std::uint32_t glyph = 0;

    // The axis-aligned box of the four corners.
    [[nodiscard]] capture::Box envelope() const;
    // The Euclidean distance from (x, y) to the quad: 0 inside it.
    [[nodiscard]] float distance_to(float x, float y) const;
};

// The R-tree of one page's glyphs, searched nearest first.
class GlyphTree {
public:
    GlyphTree() = default;
    // Bulk loads `entries`.
    explicit GlyphTree(std::vector<GlyphQuadEntry> entries);

    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] const std::vector<GlyphQuadEntry>& entries() const { return entries_; }

    // Hands visit(entry, distance) the entries in order of increasing distance from (x, y) until
    // it returns true; returns the entry it stopped at, or null when every entry was visited.
    template <class Visit>
    const GlyphQuadEntry* nearest(float x, float y, Visit&& visit) const {
        for (NearestSearch search(*this, x, y); const auto next = search.next();) {
            if (visit(entries_[next->entry], next->distance)) return &entries_[next->entry];
        }
        return nullptr;
    }

    // The first entry whose quad holds (x, y) (edges included) and that `accept` takes, or null.
    // Only nodes whose box holds the point are entered; the walk keeps 24 node references in
    // place and spills to the heap only beyond that.
    template <class Accept>
    const GlyphQuadEntry* containing(float x, float y, Accept&& accept) const {
        const std::uint32_t root = index_.root();
        if (root == capture::RTreeIndex::NO_NODE) return nullptr;
        const auto holds = [x, y](const capture::Box& b) { return b.min_x <= x && x <= b.max_x && b.min_y <= y && y <= b.max_y; };
        if (!holds(index_.node(root).envelope.box)) return nullptr;
        std::array<std::uint32_t, 24> in_place{};
        std::vector<std::uint32_t> spilled;
        std::size_t depth = 0;
        const auto push = [&](std::uint32_t node) {
            if (depth < in_place.size()) {
                in_place[depth] = node;
            } else {
                spilled.push_back(node);
            }
            ++depth;
        };
        push(root);
        while (depth > 0) {
            --depth;
            std::uint32_t node_index = 0;
            if (depth < in_place.size()) {
                node_index = in_place[depth];
            } else {
                node_index = spilled.back();
                spilled.pop_back();
            }
            const capture::RTreeIndex::Node& node = index_.node(node_index);
            for (std::uint32_t slot = 0; slot < node.count; ++slot) {
                if (!holds(node.child_envelopes[slot].box)) continue;
                const std::uint32_t child = node.children[slot];
                if (!node.holds_leaves) {
                    push(child);
                } else if (entries_[child].distance_to(x, y) == 0.0F && accept(entries_[child])) {
                    return &entries_[child];
                }
            }
        }
        return nullptr;
    }

private:
    // The best-first walk of one nearest-first query.
    class NearestSearch {
    public:
        struct Hit {
            std::uint32_t entry;
            float distance;
        };
        NearestSearch(const GlyphTree& tree, float x, float y);
        std::optional<Hit> next();

    private:
        struct Candidate {
            float distance;  // exact for an entry, a lower bound for a node
            std::uint32_t index;
            bool is_entry;
        };
        void push_children(std::uint32_t node);

        const GlyphTree& tree_;
        float x_;
        float y_;
        std::vector<Candidate> heap_;  // a min-heap by distance
    };

    capture::RTreeIndex index_;
    std::vector<GlyphQuadEntry> entries_;
};

// The text of a page or of the whole document, with its search tables.
struct TextData {
    std::string search_text;                  // `text` with ASCII capitals lowered
    std::vector<std::uint32_t> suffix_array;  // byte positions of search_text, sorted by suffix
    std::string text;                         // UTF-8
    std::vector<std::uint32_t> byte_segments;  // per byte of text: the segment holding it
    std::vector<TextGlyph> glyphs;
    std::vector<TextSegment> segments;
    std::vector<PageTextRange> page_ranges;
    std::vector<GlyphTree> glyph_trees;  // one per page range, in the same order
};

using SharedTextData = std::shared_ptr<const TextData>;

// One TextData for the whole document: entry p of its page ranges belongs to page p.
struct WholeDocumentText {
    SharedTextData text;
};

// One slot per page, filled as pages finish, and the number of installations.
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
