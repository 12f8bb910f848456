#pragma once
// Text search: a task on the async compute pool looks the query up in the suffix tables of the
// searched texts (ASCII letters compared without case), turns every hit into a match with its
// bounds and highlight quads, one highlight mesh per page, and sends one result back; the
// Document's upkeep starts, queues, cancels and polls the tasks and installs their results,
// keeping the current match at its page and offset.

#include "document/document.hpp"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::core::document {

// Search tasks run before the load job's page work and after interactive work.
inline constexpr std::int64_t SEARCH_PRIORITY = 16;

// A result under construction: the matches, and the quads of the current page's matches.
struct SearchResultBuilder {
    std::vector<SearchMatch> matches;
    std::vector<gpu_assets::HighlightVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> match_ranges;
    std::map<std::uint64_t, PageMatchHighlights> highlights;
    std::uint64_t page_group_start = 0;  // index of the current page's first match

    // Moves the current page's quads into the highlight map under `page` (when it has any).
    void close_page_group(std::uint64_t page);
};

// The start positions of every occurrence of `query` in `text`'s search text, ascending. Texts
// longer than `sorter_limit` bytes (by default those beyond the suffix sorter's 32-bit search) are
// searched by a binary search of their suffix array.
std::vector<std::uint32_t> find_occurrences(const TextData& text, std::string_view query,
                                            std::uint64_t sorter_limit = 0x7FFFFFFF);

// Records the occurrence at byte `position` of the page range `range` (nothing when it runs past
// the range's text).
void match_highlight_quads(std::uint32_t position, std::uint32_t query_length, std::uint64_t range,
                           const TextData& text, SearchResultBuilder& builder);

// Appends the matches of `query` (already lowered) in `text`; stops when `cancel` is set.
void find_matches(const TextData& text, std::string_view query, const std::atomic<bool>& cancel,
                  SearchResultBuilder& builder);

// The body of a search task: the result, or none when `cancel` was set.
std::optional<SearchResult> search_task(std::string_view query, DocumentText snapshot,
                                        const std::atomic<bool>& cancel);

// Installs `result`, moving the current match to the first match at or after its page and offset.
void apply_search_results(Document& document, SearchResult result);

// Each frame: starts or queues a search when the query changed or text arrived, then takes in
// what the running task sent.
void search_upkeep(Document& document);

// Whether the installed result is one for the Document's current query (text still arriving may
// bring a newer one with more matches).
bool search_result_current(const Document& document);

// Whether the find panel should show the search as busy: a query with a task running or pending,
// a change not yet taken up, or text still arriving.
bool is_search_pending(const Document& document);

}  // namespace qx::core::document
