#pragma once
// The tessellation job of one batch and the page-finished job of one page. A job replays its batch
// into a fresh tessellation context and merges the result into its page's entry of the load's
// PageOutputMap; the page-finished job tells the entry how many jobs the page has and adds the
// white page quad. Whichever of them makes the merged count equal to the job count takes the page
// out of the map and hands it to post-processing, exactly once.

#include "capture/batch_recorder.hpp"
#include "capture/job_settings.hpp"
#include "capture/load_context.hpp"
#include "capture/page_progress.hpp"
#include "loading/abort_cookie.hpp"
#include "page_assets/glyph_cache.hpp"
#include "page_assets/image_cache.hpp"
#include "qx_mupdf/document.hpp"
#include "qx_tess/arena.hpp"
#include "tessellation/page_output.hpp"
#include "tessellation/tessellation_context.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace qx::core::tessellation {

// What the jobs of one load share.
struct TessellationShared {
    // The library document outlives every job: dropping it unloads its Type 3 fonts' glyph
    // procedures, which the jobs' text still uses. First, so that it goes last.
    std::optional<mupdf::DocumentHandle> document;
    std::shared_ptr<capture::LoadContext> load;  // its batch pool takes replayed batches back
    capture::JobSettings settings;
    std::shared_ptr<loading::AbortCookie> abort;
    capture::PageProgressArray progress;
    std::size_t progress_count = 0;
    std::shared_ptr<page_assets::GlyphCache> glyphs;
    std::shared_ptr<page_assets::ImageCache> images;
    PageOutputMap outputs;
    tess::ArenaPool job_arenas;
    tess::ArenaPool scratch_arenas;
    PostProcessPage post_process;
};

struct TessellationJob {
    std::shared_ptr<TessellationShared> shared;
    capture::CaptureBatch batch;
    std::uint64_t page_index = 0;
    PageRect page_rect{};
};

// Replays the batch, gives it back to the pool, counts the job in its page's progress, merges its
// output (dropped when the replay broke an invariant, which is logged) and completes the page
// when it was the last.
void run_tessellation_job(TessellationJob job);

// Sets the page's job count and adds the page quad; completes the page when all its jobs are in.
// Does nothing once the load is cancelled.
void page_finished_job(const std::shared_ptr<TessellationShared>& shared, std::uint64_t page_index,
                       PageRect page_rect, std::uint64_t job_count);

}  // namespace qx::core::tessellation
