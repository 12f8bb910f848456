#pragma once
// Glyph prefetch: before a tessellation job replays its batch, the glyphs the batch's text draws
// or clips with that the load's GlyphCache lacks are built side by side on a task pool, so the
// replay finds every one of them cached instead of building them one after another in its own
// order. What each glyph becomes is what the replay would have made of it: the same cache_glyph
// with the metrics of its first use in the batch.
//
//   prefetch_batch_glyphs(batch, *shared.glyphs, *shared.abort, engine::AsyncComputeTaskPool::try_get(),
//                         context.advances);
//   replay the batch                               // every glyph it asks for is found

#include "capture/capture_batch.hpp"
#include "loading/abort_cookie.hpp"
#include "page_assets/glyph_cache.hpp"
#include "qx_engine/task_pool.hpp"
#include "tessellation/advance_memo.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qx::core::tessellation {

// Helpers are spawned only for at least this many glyphs each; fewer are built on the calling
// thread alone.
inline constexpr std::size_t GLYPHS_PER_HELPER = 4;
// At most this many helpers join the calling thread.
inline constexpr std::size_t MAX_PREFETCH_HELPERS = 7;

// One glyph to build: its font (kept alive by the batch's text objects) and its first use's metrics.
struct MissingGlyph {
    fz_font* font = nullptr;
    std::int32_t glyph_id = -1;
    page_assets::GlyphMetrics metrics;
};

// The distinct (font, glyph id) that the batch's filled and stroked text and its text clips
// (initial clips first, then the commands in order) ask the cache for and `cache` lacks, in order
// of first use. Advances are read through `advances` only for these (the job's memo, which the
// replay then reuses).
std::vector<MissingGlyph> missing_glyphs(const capture::CaptureBatch& batch, const page_assets::GlyphCache& cache,
                                         AdvanceMemo& advances);

// Builds every glyph into `cache`, the calling thread taking glyphs one at a time from a shared
// counter together with up to MAX_PREFETCH_HELPERS tasks spawned on `pool` (none when `pool` is
// null or has one worker, or for few glyphs). Returns once every helper has ended; a helper no
// worker has started by then runs on the calling thread and finds nothing left, so waiting inside
// one of `pool`'s own workers cannot stall it. Once `abort` is set every taker stops at its next
// glyph; the glyphs left are built by the replay if it still asks for them.
void build_missing_glyphs(std::span<const MissingGlyph> glyphs, page_assets::GlyphCache& cache,
                          const loading::AbortCookie& abort, engine::TaskPool* pool);

// missing_glyphs, then build_missing_glyphs.
void prefetch_batch_glyphs(const capture::CaptureBatch& batch, page_assets::GlyphCache& cache,
                           const loading::AbortCookie& abort, engine::TaskPool* pool, AdvanceMemo& advances);

}  // namespace qx::core::tessellation
