#pragma once
// Checks of search results: a naive search of page texts, and the matches of a result as (page,
// offset) after checking that each lies within its page's text and that its quads cover its glyphs.

#include "document/selection.hpp"
#include "document/search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qx::core::document::testing {

inline std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

struct Found {
    std::uint64_t page;
    std::uint32_t offset;  // from the start of the page's text
    bool operator==(const Found&) const = default;
};

inline std::vector<Found> naive_search(const std::vector<std::string>& pages, const std::string& query) {
    std::vector<Found> found;
    const std::string q = lower_ascii(query);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::string text = lower_ascii(pages[p]);
        for (std::size_t i = 0; i + q.size() <= text.size(); ++i) {
            if (text.compare(i, q.size(), q) == 0) found.push_back({p, static_cast<std::uint32_t>(i)});
        }
    }
    return found;
}

// Every match as (page, offset), and checks that each non-degenerate glyph of a match lies in one
// of its highlight quads and that degenerate-only matches have none.
inline std::vector<Found> checked_matches(const SearchResult& result) {
    std::vector<Found> found;
    for (std::size_t m = 0; m < result.matches.size(); ++m) {
        const SearchMatch& match = result.matches[m];
        const auto page = page_text(result.text, match.page);
        EXPECT_TRUE(page.has_value());
        if (!page) return found;
        const TextData& data = *page->data;
        const PageTextRange& range = data.page_ranges[match.range];
        found.push_back({match.page, match.start - range.text_start});
        EXPECT_LE(match.end, range.text_end);

        std::vector<GlyphQuadEntry> quads;
        if (const auto entry = result.highlights.find(match.page); entry != result.highlights.end()) {
            const PageMatchHighlights& h = entry->second;
            const auto [first, end] = h.match_ranges.at(m - h.first_match);
            const auto vertices = h.mesh.data()->vertices.span();
            const auto indices = h.mesh.data()->indices.span();
            for (std::uint32_t i = first; i < end; i += 6) {
                const auto& o = vertices[indices[i]];
                const auto& a = vertices[indices[i + 1]];
                const auto& c = vertices[indices[i + 5]];
                quads.push_back({{o.x, o.y}, {a.x - o.x, a.y - o.y}, {c.x - o.x, c.y - o.y}, 0});
            }
        }
        const std::uint32_t first_glyph = data.segments[data.byte_segments[match.start]].glyph_start;
        const std::uint32_t end_glyph = data.segments[data.byte_segments[match.end - 1]].glyph_end;
        bool any_quad_glyph = false;
        for (std::uint32_t g = first_glyph; g < end_glyph; ++g) {
            const TextGlyph& glyph = data.glyphs[g];
            if (is_degenerate_quad(glyph.u_axis, glyph.v_axis)) continue;
            any_quad_glyph = true;
            const float x = glyph.origin[0] + 0.5F * (glyph.u_axis[0] + glyph.v_axis[0]);
            const float y = glyph.origin[1] + 0.5F * (glyph.u_axis[1] + glyph.v_axis[1]);
            EXPECT_TRUE(std::ranges::any_of(quads, [&](const GlyphQuadEntry& q) { return q.distance_to(x, y) == 0; }))
                << "glyph " << g << " of the match at " << match.start;
        }
        EXPECT_EQ(quads.empty(), !any_quad_glyph);
        EXPECT_EQ(match.bounds.min_x <= match.bounds.max_x, first_glyph < end_glyph);
    }
    return found;
}

}  // namespace qx::core::document::testing
