#pragma once
// The capture device as the load job's PageCapture: one device made by create_capture_device for
// the whole load, aimed with aim_at_page and aim_at_annotation, its runs ended with end_run.
// What follows a page's capture is given by the caller: the tessellation job of each full batch
// and the page-finished step (the page, its library rectangle and the tessellation jobs spawned
// for it).

#include "capture/batch_recorder.hpp"
#include "loading/load_job.hpp"

#include <functional>

namespace qx::core::loading {

struct PageWork {
    // The rectangles are in page space (y up, as the captured content).
    std::function<void(std::uint64_t page, const fz_rect& rect)> aimed;  // the device aims at a page
    capture::SpawnTessellationJob tessellate;
    std::function<void(std::uint64_t page, const fz_rect& rect, std::uint64_t jobs)> finish_page;
};

// The work of a build without tessellation and post-processing: each batch is released on a pool
// worker and counted done, and a finished page promises no post-processing stage, so pages
// complete with nothing drawn.
PageWork release_only_page_work(capture::PageProgressArray progress);

// The program's page pipeline: tessellation jobs and the page-finished job of the tessellation
// layer over the load's glyph and image caches, then page post-processing, all on the async
// compute pool keyed by page.
PageWork pipeline_page_work(const CaptureStart& start);

// Makes the load's capture device; `work` is made from the load's progress list. Enables every
// optional-content group of the document first (under the load's document lock).
MakePageCapture device_capture(std::function<PageWork(const CaptureStart&)> work);

}  // namespace qx::core::loading
