/*
 * Finds a query in the Document's text and turns the hits into ordered matches with highlight
 * meshes. A search runs on a snapshot in a pool task: the query is lowered, looked up in the
 * suffix array, and each hit goes through a builder that gathers quads until the page changes. The
 * finished result returns over a channel to the per-frame upkeep, which installs it and keeps the
 * current match near its old place. The steps depend on order: positions ascend so that page
 * ranges can be walked forward once, and matches stay sorted so that the current match can be
 * found by bisection.
 */
#include "document/text_search.hpp"

#include "document/selection.hpp"
#include "qx_base/panic.hpp"
#include "qx_engine/channel.hpp"
#include "qx_engine/task_pool.hpp"

#include <divsufsort.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace qx::core::document {
namespace {

using Point = std::array<float, 2>;

void widen(capture::Box& bounds, Point p) {
    bounds.min_x = std::min(bounds.min_x, p[0]);
    bounds.min_y = std::min(bounds.min_y, p[1]);
    bounds.max_x = std::max(bounds.max_x, p[0]);
    bounds.max_y = std::max(bounds.max_y, p[1]);
}

// All four corners are needed because the axes may be rotated: origin (0,0), u (1,1), v (-1,1)
// spans x from -1 to 1, while the two opposite corners (0,0) and (0,2) alone would give a box
// without width.
void widen_by_quad(capture::Box& bounds, Point origin, Point u, Point v) {
    widen(bounds, origin);
    widen(bounds, {origin[0] + u[0], origin[1] + u[1]});
    widen(bounds, {origin[0] + u[0] + v[0], origin[1] + u[1] + v[1]});
    widen(bounds, {origin[0] + v[0], origin[1] + v[1]});
}

// Must fold exactly as `search_text` was folded, or capitals would never match. Bytes of
// multi-byte UTF-8 characters lie outside A to Z and pass unchanged, so the byte length stays the
// same.
std::string lowered(std::string_view query) {
    std::string out(query);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    }
    return out;
}

// The suffix-array run of suffixes that begin with `query`, by binary search (texts beyond the
// 32-bit interface of the suffix sorter).
std::pair<std::size_t, std::size_t> prefix_run(const TextData& text, std::string_view query) {
    const std::string_view haystack = text.search_text;
    const auto prefix = [&](std::uint32_t position) { return haystack.substr(position, query.size()); };
    // Cutting sorted suffixes to the query's length keeps them in order, so both bisections are
    // valid. In "banana" the suffix array is 5,3,1,0,4,2; for "an" the cut prefixes are a, an, an,
    // ba, na, na, giving the run {1, 3}.
    const auto first = std::ranges::partition_point(text.suffix_array,
                                                    [&](std::uint32_t p) { return prefix(p) < query; });
    const auto last = std::ranges::partition_point(first, text.suffix_array.end(),
                                                   [&](std::uint32_t p) { return prefix(p) == query; });
    return {static_cast<std::size_t>(first - text.suffix_array.begin()),
            static_cast<std::size_t>(last - text.suffix_array.begin())};
}

// The page range and page of match `match` in `text`.
struct MatchPlace {
    std::uint64_t page;
    std::uint32_t offset;  // from the start of the page's text
};

// Subtracting the range's start makes places comparable between results whose texts are laid out
// differently: a match at byte 130 in a range starting at 100 has offset 30. The match must be
// paired with the text snapshot it was found in.
MatchPlace match_place(const DocumentText& text, const SearchMatch& match) {
    const auto found = page_text(text, match.page);
    QX_ASSERT(found.has_value(), "a match on page {} whose text is not in its snapshot", match.page);
    const TextData& data = *found->data;
    QX_ASSERT(match.range < data.page_ranges.size(), "match range {} of {}", match.range, data.page_ranges.size());
    return {match.page, match.start - data.page_ranges[match.range].text_start};
}

bool before(const MatchPlace& a, const MatchPlace& b) {
    return a.page != b.page ? a.page < b.page : a.offset < b.offset;
}

// The task is detached and shares only the cancel flag and the channel with the Document. Its
// closure owns the sender, so the channel disconnects when the task ends, with or without a
// result; the upkeep relies on that to notice the end.
void start_search(Document& document, PendingSearch search) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto [sender, receiver] = engine::make_channel<SearchResult>();
    engine::AsyncComputeTaskPool::get()
        .spawn_with_priority(SEARCH_PRIORITY,
                             [search = std::move(search), cancel, sender = std::move(sender)]() mutable {
                                 // The query is passed as a view into the closure's own string,
                                 // which outlives the call; only the text is moved out. A
                                 // cancelled search sends nothing.
                                 if (auto result = search_task(search.query, std::move(search.text), *cancel)) {
                                     sender.send(std::move(*result));
                                 }
                             })
        .detach();
    document.search_job.running.emplace(std::move(cancel), std::move(receiver));
}

bool has_text(const DocumentText& text) {
    if (std::holds_alternative<WholeDocumentText>(text)) return true;
    return std::get<PerPageText>(text).installed > 0;
}

}  // namespace

// Call it once after the last match of a page and before the first of the next. The matches stay
// in the list even when none of them produced a quad; such a page just gets no highlight entry.
void SearchResultBuilder::close_page_group(std::uint64_t page) {
    if (vertices.empty()) {
        match_ranges.clear();
    } else {
        PageMatchHighlights entry{
            std::exchange(match_ranges, {}),
            page_assets::StoredAsset<gpu_assets::VitrelMesh<gpu_assets::HighlightVertex>>(
                gpu_assets::VitrelMesh<gpu_assets::HighlightVertex>::new_immediate(vertices, indices)),
            page_group_start};
        // Emptied so that the next page's index ranges count from 0 within its own mesh.
        vertices.clear();
        indices.clear();
        highlights.insert_or_assign(page, std::move(entry));
    }
    page_group_start = matches.size();
}

std::vector<std::uint32_t> find_occurrences(const TextData& text, std::string_view query, std::uint64_t sorter_limit) {
    // A suffix array whose size differs from the text cannot be searched, so it yields no hits
    // rather than wrong positions.
    if (query.empty() || text.search_text.empty() || text.suffix_array.size() != text.search_text.size()) return {};
    std::size_t first = 0;
    std::size_t count = 0;
    // Capping at the largest `saidx_t` keeps the casts below from overflowing, whatever limit the
    // caller gives. A limit of 0 sends every non-empty text to the binary search.
    const std::uint64_t narrow = std::min<std::uint64_t>(sorter_limit, std::numeric_limits<saidx_t>::max());
    if (text.search_text.size() <= narrow && query.size() <= narrow) {
        saidx_t left = 0;
        // Returns the number of matching suffixes and puts the index of the first into `left`; a
        // negative number reports failure.
        const saidx_t found = sa_search(reinterpret_cast<const sauchar_t*>(text.search_text.data()),
                                        static_cast<saidx_t>(text.search_text.size()),
                                        reinterpret_cast<const sauchar_t*>(query.data()),
                                        static_cast<saidx_t>(query.size()),
                                        reinterpret_cast<const saidx_t*>(text.suffix_array.data()),
                                        static_cast<saidx_t>(text.suffix_array.size()), &left);
        QX_ASSERT(found >= 0, "suffix search of a {}-byte query failed", query.size());
        first = static_cast<std::size_t>(left);
        count = static_cast<std::size_t>(found);
    } else {
        const auto [begin, end] = prefix_run(text, query);
        first = begin;
        count = end - begin;
    }
    std::vector<std::uint32_t> positions(text.suffix_array.begin() + static_cast<std::ptrdiff_t>(first),
                                         text.suffix_array.begin() + static_cast<std::ptrdiff_t>(first + count));
    // The run is in suffix order, not text order: "an" in "banana" comes out as 3, 1 and becomes
    // 1, 3. Overlapping hits are kept, so "aa" in "aaa" gives 0 and 1.
    std::ranges::sort(positions);
    return positions;
}

void match_highlight_quads(std::uint32_t position, std::uint32_t query_length, std::uint64_t range,
                           const TextData& text, SearchResultBuilder& builder) {
    const PageTextRange& page_range = text.page_ranges[range];
    // Added in 64 bits so that a long query near the end of a large text cannot wrap round and
    // pass the range check.
    const std::uint64_t end = std::uint64_t{position} + query_length;
    // A hit may end exactly at the range's end but not cross it: with a range ending at 10,
    // position 8 and length 3 reach 11 and are dropped, so no match spans two page ranges.
    if (end > page_range.text_end) return;
    // Glyphs are taken by whole segments, from the one holding the first byte to the one holding
    // the last. The end is exclusive, hence `end - 1`, which needs a query of at least one byte.
    const std::uint32_t first_glyph = text.segments[text.byte_segments[position]].glyph_start;
    const std::uint32_t end_glyph = text.segments[text.byte_segments[end - 1]].glyph_end;

    capture::Box bounds = NO_GLYPH_BOUNDS;
    const auto index_start = static_cast<std::uint32_t>(builder.indices.size());
    // The quad being grown over a run of joined glyphs; empty until the first glyph that is not
    // degenerate.
    std::optional<std::array<Point, 3>> quad;
    const auto emit = [&] {
        const auto& [origin, u, v] = *quad;
        push_highlight_quad(*quad, builder.vertices, builder.indices);
        widen_by_quad(bounds, origin, u, v);
    };
    for (std::uint32_t g = first_glyph; g < end_glyph; ++g) {
        const TextGlyph& glyph = text.glyphs[g];
        // A degenerate glyph still counts towards the match's bounds but leaves the open quad
        // alone, so a joined glyph after it can go on extending that quad.
        if (is_degenerate_quad(glyph.u_axis, glyph.v_axis)) {
            widen_by_quad(bounds, glyph.origin, glyph.u_axis, glyph.v_axis);
        } else if (quad && glyph.joins_previous != 0) {
            auto& [origin, u, v] = *quad;
            // The axis is measured anew from the run's origin to this glyph's far end, which also
            // covers the gap between glyphs: origin (0,0) and a glyph at (10,0) with u (5,0) give
            // (15,0).
            u = {glyph.origin[0] + glyph.u_axis[0] - origin[0], glyph.origin[1] + glyph.u_axis[1] - origin[1]};
            // The longest cross axis of the run wins, so a tall glyph is not cut off by a shorter
            // first one.
            if (glyph.v_axis[0] * glyph.v_axis[0] + glyph.v_axis[1] * glyph.v_axis[1] > v[0] * v[0] + v[1] * v[1]) {
                v = glyph.v_axis;
            }
        } else {
            if (quad) emit();
            // The first usable glyph of a match starts here even if it joins the one before, since
            // that one is not part of the open quad.
            quad = std::array<Point, 3>{glyph.origin, glyph.u_axis, glyph.v_axis};
        }
    }
    if (quad) emit();
    // Recorded even when no quad was emitted, as an empty range, so that the page's ranges stay in
    // step with its matches.
    builder.match_ranges.emplace_back(index_start, static_cast<std::uint32_t>(builder.indices.size()));
    builder.matches.push_back({bounds, range, page_range.page, position, static_cast<std::uint32_t>(end)});
}

void find_matches(const TextData& text, std::string_view query, const std::atomic<bool>& cancel,
                  SearchResultBuilder& builder) {
    if (cancel.load(std::memory_order_acquire) || query.empty() || text.search_text.empty()) return;
    const std::vector<std::uint32_t> positions = find_occurrences(text, query);
    if (positions.empty()) return;
    const auto& ranges = text.page_ranges;
    const auto contains = [&](std::size_t r, std::uint32_t p) {
        return ranges[r].text_start <= p && p < ranges[r].text_end;
    };
    // The first range whose text ends after the position; it holds the position unless none does.
    auto found = std::ranges::upper_bound(ranges, positions.front(), {}, &PageTextRange::text_end);
    std::size_t r = static_cast<std::size_t>(found - ranges.begin());
    QX_ASSERT(r < ranges.size() && contains(r, positions.front()),
              "The character byte index was not found in the segments");
    const auto length = static_cast<std::uint32_t>(query.size());
    match_highlight_quads(positions.front(), length, r, text, builder);
    for (std::size_t i = 1; i < positions.size(); ++i) {
        // Returning here leaves the page group open; `search_task` then sees the flag and discards
        // the whole builder.
        if (cancel.load(std::memory_order_acquire)) return;
        const std::uint32_t position = positions[i];
        // Read before `r` moves, because the group to close belongs to the page being left.
        const std::uint64_t previous_page = ranges[r].page;
        // Only moves forward, which is enough because positions ascend; ranges without hits are
        // stepped over.
        while (!contains(r, position)) {
            ++r;
            QX_ASSERT(r < ranges.size(), "The character byte index was not found in the segments");
        }
        // Compares pages rather than ranges, so neighbouring ranges of one page share one
        // highlight mesh.
        if (ranges[r].page != previous_page) builder.close_page_group(previous_page);
        match_highlight_quads(position, length, r, text, builder);
    }
    builder.close_page_group(ranges[r].page);
}

std::optional<SearchResult> search_task(std::string_view query, DocumentText snapshot,
                                        const std::atomic<bool>& cancel) {
    const std::string lower = lowered(query);
    SearchResultBuilder builder;
    if (const auto* whole = std::get_if<WholeDocumentText>(&snapshot)) {
        if (whole->text) find_matches(*whole->text, lower, cancel, builder);
    } else {
        for (const SharedTextData& page : std::get<PerPageText>(snapshot).pages) {
            if (page) find_matches(*page, lower, cancel, builder);
        }
    }
    // Checked again because a cancel during the search may have left the matches incomplete.
    if (cancel.load(std::memory_order_acquire)) return std::nullopt;
    // The snapshot travels with the matches, whose offsets and range numbers mean nothing without
    // it. The query is stored as typed, not lowered, for the comparison in
    // `search_result_current`.
    return SearchResult{std::move(builder.matches), std::move(snapshot), std::move(builder.highlights),
                        std::string(query)};
}

void apply_search_results(Document& document, SearchResult result) {
    std::optional<MatchPlace> place;
    const auto& old_result = document.highlights.search;
    if (document.current_match && *document.current_match < old_result.matches.size()) {
        // Worked out before the new result is installed, since the old match can only be resolved
        // against the old text.
        place = match_place(old_result.text, old_result.matches[*document.current_match]);
    }
    document.highlights.search = std::move(result);
    document.highlight_meshes_dirty = true;
    document.highlight_rends_dirty = true;
    if (!place) {
        document.current_match.reset();
        return;
    }
    const SearchResult& installed = document.highlights.search;
    // Bisection needs the matches sorted by page, then offset. With the old place at page 3,
    // offset 40, and new matches at offsets 12 and 55 there, the one at 55 becomes current; if
    // none follows, there is no current match and no wrap to the start.
    const auto next = std::ranges::partition_point(installed.matches, [&](const SearchMatch& match) {
        return before(match_place(installed.text, match), *place);
    });
    if (next == installed.matches.end()) {
        document.current_match.reset();
    } else {
        document.current_match = static_cast<std::uint64_t>(next - installed.matches.begin());
    }
}

void search_upkeep(Document& document) {
    SearchJob& job = document.search_job;
    if (document.search_dirty) {
        document.search_dirty = false;
        if (!document.search_query.empty() && has_text(document.highlights.text)) {
            PendingSearch search{document.search_query, document.highlights.text};
            if (job.running) {
                // The running search is left to finish, and a newer request overwrites the waiting
                // one, so at most one search is queued and it is the latest.
                job.pending = std::move(search);
            } else {
                start_search(document, std::move(search));
            }
        } else {
            job.pending.reset();
            job.running.reset();
            // The empty result carries the current query, so it counts as current and old
            // highlights disappear at once.
            apply_search_results(document, SearchResult{{}, PerPageText{}, {}, document.search_query});
        }
    }
    while (job.running) {
        std::expected<SearchResult, engine::RecvError> received = [&] {
            // The lock covers just the poll and is released before the result is installed.
            std::lock_guard lock(job.running->results->mutex);
            return job.running->results->receiver.try_recv();
        }();
        if (received) {
            apply_search_results(document, std::move(*received));
            // Polls again after a result so that the task's end can be noticed, and a queued
            // search started, in the same frame.
            continue;
        }
        // A disconnect means the task has ended. A merely empty channel falls through to the break
        // and is polled again on the next call.
        if (received.error() == engine::RecvError::Disconnected) {
            if (job.pending) {
                PendingSearch next = std::move(*job.pending);
                job.pending.reset();
                job.running.reset();
                start_search(document, std::move(next));
            } else {
                job.running.reset();
            }
        }
        break;
    }
}

bool search_result_current(const Document& document) {
    // An exact comparison: changing only the case of the query makes the installed result
    // outdated, although the search itself ignores ASCII case.
    return document.highlights.search.query == document.search_query;
}

bool is_search_pending(const Document& document) {
    // Without a query the panel is not busy, even while the document is still loading.
    if (document.search_query.empty()) return false;
    return document.search_job.running.has_value() || document.search_job.pending.has_value() ||
           document.search_dirty || document.load_status == LoadStatus::Loading;
}

}  // namespace qx::core::document
