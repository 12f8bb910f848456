#pragma once
// The text search state of the Document: the pending and running search and its last result.

#include "capture/layered_rtree.hpp"
#include "document/text.hpp"
#include "qx_engine/channel.hpp"

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx::core::document {

inline constexpr capture::Box NO_GLYPH_BOUNDS{
    std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};

struct SearchMatch {
    // Over its highlight quads and degenerate glyphs; (+inf, +inf, -inf, -inf) when it covers no glyph.
    capture::Box bounds = NO_GLYPH_BOUNDS;
    std::uint64_t range = 0;  // the PageTextRange of the searched TextData holding the match
    std::uint64_t page = 0;
    std::uint32_t start = 0;  // byte offset in the TextData's text
    std::uint32_t end = 0;    // start plus the query's length
};

struct PageMatchHighlights {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> match_ranges;  // index runs, per match
    page_assets::StoredAsset<gpu_assets::VitrelMesh<gpu_assets::HighlightVertex>> mesh;
    std::uint64_t first_match = 0;  // index of the page's first match
};

struct SearchResult {
    std::vector<SearchMatch> matches;  // by page, then position
    DocumentText text;                 // the snapshot searched; match positions refer to it
    std::map<std::uint64_t, PageMatchHighlights> highlights;  // by page
    std::string query;  // the query searched for, as the Document held it
};

struct PendingSearch {
    std::string query;
    DocumentText text;  // snapshot sharing the TextData records
};

// The receiving end of a search task's result channel; only the search upkeep locks it.
struct LockedSearchResults {
    std::mutex mutex;
    engine::Receiver<SearchResult> receiver;  // guarded by mutex

    explicit LockedSearchResults(engine::Receiver<SearchResult> end) : receiver(std::move(end)) {}
};

// The task in flight. Dropping it sets the cancel flag, so the task stops at its next check and
// sends nothing.
struct RunningSearch {
    std::shared_ptr<std::atomic<bool>> cancel;  // shared with the task; false at start
    std::unique_ptr<LockedSearchResults> results;

    RunningSearch(std::shared_ptr<std::atomic<bool>> cancel_flag, engine::Receiver<SearchResult> end)
        : cancel(std::move(cancel_flag)), results(std::make_unique<LockedSearchResults>(std::move(end))) {}
    RunningSearch(RunningSearch&&) noexcept = default;
    RunningSearch& operator=(RunningSearch&& other) noexcept {
        if (this != &other) {
            request_cancel();
            cancel = std::move(other.cancel);
            results = std::move(other.results);
        }
        return *this;
    }
    ~RunningSearch() { request_cancel(); }

private:
    void request_cancel() const {
        if (cancel) cancel->store(true, std::memory_order_release);
    }
};

struct SearchJob {
    std::optional<PendingSearch> pending;
    std::optional<RunningSearch> running;
};

}  // namespace qx::core::document
