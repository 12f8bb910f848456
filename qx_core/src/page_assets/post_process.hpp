#pragma once
// Post-processing of a completed page: the transparent item pass, one mesh job per non-empty list
// of finished geometry, the page's text and search table (loader message PageText) and, from the
// call that completes the load's page-text accumulator, the whole document's table (WholeText).
// Progress goes into the page's PageProgress record: post_expected before post_scheduled, and one
// post_done per finished stage.

#include "capture/load_context.hpp"
#include "page_assets/glyph_meshes.hpp"
#include "page_assets/image_meshes.hpp"
#include "page_assets/page_job.hpp"
#include "page_assets/transparent_pass.hpp"
#include "tessellation/page_output.hpp"

#include <memory>
#include <optional>

namespace qx::core::page_assets {

// What the load shares with the post-processing of its pages.
struct PostProcessShared {
    std::shared_ptr<capture::LoadContext> load;  // its page-text accumulator
    capture::JobSettings settings;
    std::shared_ptr<loading::AbortCookie> abort;
    capture::PageProgressArray progress;
    std::size_t progress_count = 0;
    document::LoaderSender sender;
    FindGlyphImage glyph_images;
    FindImageTile image_tiles;
    SpawnPageJob spawn;
};

// Runs on the task that completed the page; starts the page's mesh jobs through `shared.spawn`.
void post_process_page(tessellation::PageTessellationOutput output, const PostProcessShared& shared);

// The same with its five cancel checks answered by cancelled(1) … cancelled(5) in place of the
// load's cancel flag.
using CancelChecks = std::function<bool(int check)>;
void post_process_page(tessellation::PageTessellationOutput output, const PostProcessShared& shared,
                       const CancelChecks& cancelled);

// The completion hook of the tessellation jobs, post-processing every page of `shared`.
tessellation::PostProcessPage page_post_processor(std::shared_ptr<const PostProcessShared> shared);

}  // namespace qx::core::page_assets
