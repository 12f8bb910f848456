/*
 * Turns a range of glyphs, or two points on the current page, into the selected text and the mesh
 * that highlights it. From two points, glyph_under_cursor looks up the visible glyph nearest each
 * and hands the range to selection_text, which replaces the selection held in DocumentHighlights.
 * Glyph indices count within a TextData record, not within a page, so carry_selection has to shift
 * them when the document's text is replaced. Hidden layers and annotations are left out of the
 * text, the mesh and the glyph lookup.
 */
#include "document/selection.hpp"

#include "document/reorder_bidi_text.hpp"
#include "qx_base/panic.hpp"

#include <algorithm>

namespace qx::core::document {
namespace {

using Point = std::array<float, 2>;
using Quad = std::array<Point, 3>;  // origin, u_axis, v_axis

float length_squared(Point p) { return p[0] * p[0] + p[1] * p[1]; }

bool segment_visible(const TextSegment& segment, const LayerVisibility& visibility) {
    return layer_visible(segment.layer, visibility);
}

}  // namespace

// A LayerRef covers two index spaces: annotation references are decoded to an index into the
// flags, and other values index the layer entries directly.
bool layer_visible(LayerRef layer, const LayerVisibility& visibility) {
    if (is_annotation_ref(layer)) {
        const std::uint64_t index = annotation_index(layer);
        QX_ASSERT(index < visibility.annotations.size(), "annotation {} outside the {} annotation flags", index,
                  visibility.annotations.size());
        return visibility.annotations[index];
    }
    QX_ASSERT(layer < visibility.layers.size(), "layer {} outside the {} layer entries", layer,
              visibility.layers.size());
    return visibility.layers[layer].visible;
}

bool segment_layer_visible(std::uint32_t glyph, const TextData& text, const LayerVisibility& visibility) {
    QX_ASSERT(glyph < text.glyphs.size(), "glyph {} of {}", glyph, text.glyphs.size());
    const std::uint32_t segment = text.glyphs[glyph].segment;
    QX_ASSERT(segment < text.segments.size(), "segment {} of {}", segment, text.segments.size());
    return segment_visible(text.segments[segment], visibility);
}

// Whole text is one record in which the page number is also the range index; per-page text has a
// record for each page, with that page at range 0. The result borrows the record, so it must not
// be used after the record is released.
std::optional<PageTextRef> page_text(const DocumentText& text, std::uint64_t page) {
    if (const auto* whole = std::get_if<WholeDocumentText>(&text)) {
        if (!whole->text || page >= whole->text->page_ranges.size()) return std::nullopt;
        return PageTextRef{whole->text.get(), static_cast<std::size_t>(page)};
    }
    const auto& per_page = std::get<PerPageText>(text);
    if (page >= per_page.pages.size() || !per_page.pages[page]) return std::nullopt;
    const TextData& data = *per_page.pages[page];
    QX_ASSERT(!data.page_ranges.empty() && data.glyph_trees.size() == data.page_ranges.size(),
              "the text of page {} has {} ranges and {} glyph trees", page, data.page_ranges.size(),
              data.glyph_trees.size());
    return PageTextRef{&data, 0};
}

void push_highlight_quad(const Quad& quad, std::vector<gpu_assets::HighlightVertex>& vertices,
                         std::vector<std::uint32_t>& indices) {
    const auto& [origin, u, v] = quad;
    // The new indices follow the vertices already present: with four in the list, the triangles
    // are 4 5 6 and 4 6 7, which share the diagonal from the origin to the opposite corner.
    const auto n = static_cast<std::uint32_t>(vertices.size());
    vertices.push_back({origin[0], origin[1]});
    vertices.push_back({origin[0] + u[0], origin[1] + u[1]});
    vertices.push_back({origin[0] + u[0] + v[0], origin[1] + u[1] + v[1]});
    vertices.push_back({origin[0] + v[0], origin[1] + v[1]});
    indices.insert(indices.end(), {n, n + 1, n + 2, n, n + 2, n + 3});
}

void selection_text(DocumentHighlights& highlights, std::uint64_t page, std::uint64_t first_glyph,
                    std::uint64_t end_glyph, const LayerVisibility& visibility) {
    if (first_glyph >= end_glyph) {
        highlights.selection.reset();
        return;
    }
    const auto found = page_text(highlights.text, page);
    if (!found) return;
    const TextData& data = *found->data;
    QX_ASSERT(end_glyph <= data.glyphs.size(), "selection [{}, {}) beyond the {} glyphs of page {}", first_glyph,
              end_glyph, data.glyphs.size(), page);

    std::string text;
    const std::uint32_t first_segment = data.glyphs[first_glyph].segment;
    const std::uint32_t last_segment = data.glyphs[end_glyph - 1].segment;
    QX_ASSERT(last_segment < data.segments.size(), "segment {} of {}", last_segment, data.segments.size());
    // Text is taken by whole segments, so a range that starts or ends inside one still brings in
    // all of its text. The loop relies on segment numbers not falling between the first glyph and
    // the last.
    for (std::uint32_t s = first_segment; s <= last_segment; ++s) {
        const TextSegment& segment = data.segments[s];
        if (segment_visible(segment, visibility)) {
            text.append(data.text, segment.text_start, segment.text_end - segment.text_start);
        }
    }

    std::vector<gpu_assets::HighlightVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::optional<Quad> current;
    bool chained = false;
    for (std::uint64_t g = first_glyph; g < end_glyph; ++g) {
        const TextGlyph& glyph = data.glyphs[g];
        const bool visible = segment_layer_visible(static_cast<std::uint32_t>(g), data, visibility);
        // A degenerate glyph adds no quad but leaves chained as it was, so a run continues across
        // it. A hidden glyph breaks the run, so that no quad is stretched over it.
        if (is_degenerate_quad(glyph.u_axis, glyph.v_axis)) continue;
        if (!visible) {
            chained = false;
            continue;
        }
        if (current && chained && glyph.joins_previous == 1) {
            Quad& quad = *current;
            // The u_axis is stretched to the far end of this glyph, gaps included: a run at (0, 0)
            // with u_axis (5, 0), joined by a glyph at (6, 0) with u_axis (4, 0), gets (10, 0).
            // The longest v_axis seen is kept, so the quad covers the tallest glyph.
            quad[1] = {glyph.origin[0] + glyph.u_axis[0] - quad[0][0], glyph.origin[1] + glyph.u_axis[1] - quad[0][1]};
            if (length_squared(glyph.v_axis) > length_squared(quad[2])) quad[2] = glyph.v_axis;
        } else {
            if (current) push_highlight_quad(*current, vertices, indices);
            current = Quad{glyph.origin, glyph.u_axis, glyph.v_axis};
        }
        chained = true;
    }
    if (current) push_highlight_quad(*current, vertices, indices);

    const auto index_count = static_cast<std::uint32_t>(indices.size());
    highlights.selection = TextSelection{
        std::move(text),
        page_assets::StoredAsset<gpu_assets::VitrelMesh<gpu_assets::HighlightVertex>>(
            gpu_assets::VitrelMesh<gpu_assets::HighlightVertex>::new_immediate(vertices, indices)),
        page, first_glyph, end_glyph, index_count};
}

std::optional<std::uint32_t> nearest_visible_glyph(const TextData& text, std::size_t range, float x, float y,
                                                   const LayerVisibility& visibility) {
    QX_ASSERT(range < text.glyph_trees.size(), "glyph tree {} of {}", range, text.glyph_trees.size());
    std::optional<std::uint32_t> best;
    float best_distance = 0.0F;
    // Hits come nearest first, and returning true ends the search. If glyphs 9 and 4 both contain
    // the point, both are at distance 0: 9 may arrive first, 4 then replaces it, and the first hit
    // farther away stops the search.
    text.glyph_trees[range].nearest(x, y, [&](const GlyphQuadEntry& entry, float distance) {
        if (best && distance > best_distance) return true;  // every tie at the nearest distance is seen
        if (segment_layer_visible(entry.glyph, text, visibility) && (!best || entry.glyph < *best)) {
            best = entry.glyph;
            best_distance = distance;
        }
        return false;
    });
    return best;
}

void glyph_under_cursor(Document& document, std::array<float, 2> start, std::array<float, 2> current) {
    const LayerVisibility visibility = layer_visibility(document);
    if (const auto found = page_text(document.highlights.text, document.current_page)) {
        const auto i = nearest_visible_glyph(*found->data, found->range, start[0], start[1], visibility);
        const auto j = i ? nearest_visible_glyph(*found->data, found->range, current[0], current[1], visibility)
                         : std::nullopt;
        if (i && j) {
            // Either drag direction gives the same half-open range: glyphs 7 and 3 select [3, 8).
            // The index is widened to 64 bits before 1 is added, so the sum cannot wrap.
            selection_text(document.highlights, document.current_page, std::min(*i, *j),
                           std::uint64_t{std::max(*i, *j)} + 1, visibility);
        }
    }
    // Both flags are raised even when no glyph was found and the old selection stays.
    document.highlight_meshes_dirty = true;
    document.highlight_rends_dirty = true;
}

std::optional<std::string> selected_text(const Document& document) {
    const auto& selection = document.highlights.selection;
    if (!selection) return std::nullopt;
    auto reordered = reorder_bidi_text(selection->text, false);
    return reordered ? std::move(*reordered) : selection->text;
}

bool carry_selection(DocumentHighlights& highlights, const DocumentText& previous, const DocumentText& next) {
    auto& selection = highlights.selection;
    if (!selection) return false;
    const auto before = page_text(previous, selection->page);
    const auto after = page_text(next, selection->page);
    const auto glyph_count = [](const PageTextRange& range) { return range.glyph_end - range.glyph_start; };
    if (!before || !after || glyph_count(before->page_range()) != glyph_count(after->page_range())) {
        selection.reset();
        return true;
    }
    const std::uint64_t from = before->page_range().glyph_start;
    const std::uint64_t to = after->page_range().glyph_start;
    // Only the range moves; the stored text and mesh are kept. If the page's glyphs started at 120
    // and now start at 0, [125, 130) becomes [5, 10).
    selection->first_glyph = selection->first_glyph - from + to;
    selection->end_glyph = selection->end_glyph - from + to;
    return false;
}

}  // namespace qx::core::document
