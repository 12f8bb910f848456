#pragma once
// The load job: the one task of a load that talks to the opened document page by page. It counts
// the pages, sends DocumentInfo and the Outline, then visits every page once, nearest first
// around the focus page: PageBounds, the page's contents and (for PDFs) each annotation's and
// widget's appearance played into one capture device, and the page's follow-up jobs (annotations,
// page finished, links). It sends no end message: the load ends for the Document when the last
// holder of a sending end has gone.
//
//   pool.spawn_with_priority(LOAD_JOB_PRIORITY, [input = std::move(input)]() mutable {
//       run_load_job(std::move(input));
//   }).detach();
//
// Every library call on the document and its pages is made holding the load's DocumentCallsLock
// (LoadContext), which the links jobs take too.

#include "capture/job_settings.hpp"
#include "capture/layered_rtree.hpp"
#include "capture/load_context.hpp"
#include "capture/page_progress.hpp"
#include "document/loader_message.hpp"
#include "loading/abort_cookie.hpp"
#include "qx_mupdf/document.hpp"

#include <mupdf/fitz.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace qx::core::loading {

inline constexpr std::string_view LOADER_TARGET = "qx_core::loading::load_job";
// The annotations of a page log under a target of their own, below the load job's.
inline constexpr std::string_view ANNOTATIONS_TARGET = "qx_core::loading::load_job::annotations";

inline constexpr std::int64_t LOAD_JOB_PRIORITY = -256;
inline constexpr std::uint64_t FIRST_ANNOTATION_ID = std::uint64_t{1} << 63;
// The rectangle of a page whose loading or bounds failed, before the flip: 727 points square.
inline constexpr fz_rect DEFAULT_PAGE_RECT{0.0F, 0.0F, 727.0F, 727.0F};

// The load-wide state the capture of a load is made from.
struct CaptureStart {
    capture::JobSettings settings;
    std::shared_ptr<capture::LoadContext> context;
    capture::PageProgressArray progress;
    std::uint64_t page_count = 0;
    std::shared_ptr<AbortCookie> abort_cookie;
    document::LoaderSender sender;
    mupdf::DocumentHandle document;
};

// What the load job uses of the capture device: one library device for the whole load, aimed
// before every run. Used on the load job's thread only.
class PageCapture {
public:
    virtual ~PageCapture() = default;
    virtual fz_device* device() = 0;
    // Aims at a page's content (a fresh batch, no annotation, layer 0, black); for a page that did
    // not load only the page and its rectangle.
    virtual void aim_at_page(std::uint64_t page, const fz_rect& library_rect, bool loaded) = 0;
    // Aims at an annotation's appearance on the page aimed at, its id as annotation and layer.
    virtual void aim_at_annotation(std::uint64_t id) = 0;
    // After a run: closes the groups left open and hands the last batch over.
    virtual void end_run() = 0;
    // Starts the page's page-finished job.
    virtual void finish_page(std::uint64_t page) = 0;
};

using MakePageCapture = std::function<std::unique_ptr<PageCapture>(CaptureStart)>;

// A capture that records nothing (a device without callbacks) and starts no page-finished jobs.
std::unique_ptr<PageCapture> make_null_capture(CaptureStart start);

struct LoadJobInput {
    document::LoaderSender sender;
    mupdf::DocumentHandle document;  // the job's own reference
    capture::JobSettings settings;
    std::shared_ptr<AbortCookie> abort_cookie;
    MakePageCapture make_capture = make_null_capture;
};

// A library rectangle in page space: y negated, normalised.
capture::Box page_space(const fz_rect& rect);

// The body of the load's task; spawns the follow-up jobs on the async compute pool.
void run_load_job(LoadJobInput input);

}  // namespace qx::core::loading
