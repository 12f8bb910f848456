/*
 * Runs one load from start to end on a single thread: it counts the pages, then plays page after
 * page into one capture device. run_load_job builds a PageLoop, which carries what the passes
 * share, and calls its visit_page until no page is left or the load is cancelled. A pass holds the
 * document lock for library calls and gives it up in between, so links jobs of earlier pages can
 * resolve their targets. Results leave as messages, as marks in the progress array and as detached
 * follow-up jobs.
 */
#include "loading/load_job.hpp"

#include "loading/annotations_job.hpp"
#include "loading/bit_tree.hpp"
#include "loading/links_job.hpp"
#include "loading/open_task.hpp"
#include "loading/read_outline.hpp"
#include "log/log_facility.hpp"
#include "qx_base/panic.hpp"
#include "qx_base/utf8.hpp"
#include "qx_engine/task_pool.hpp"
#include "qx_mupdf/capture_calls.h"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/links.hpp"

#include <mupdf/pdf.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx::core::loading {
namespace {

// Turns y over for everything played into the device: (10, 20) becomes (10, -20). page_space does
// the same to rectangles, so the two must change together.
constexpr fz_matrix FLIP{1.0F, 0.0F, 0.0F, -1.0F, 0.0F, 0.0F};

std::string error_text(const mupdf::BindingError& error) { return mupdf::format_binding_error(error); }
std::string record_text(ErrorRecord* record) { return error_text(mupdf::error_from_record(record)); }

// A device without callbacks: what is played into it is dropped.
class NullCapture final : public PageCapture {
public:
    explicit NullCapture(fz_device* device) : device_(device) {}
    ~NullCapture() override { fz_drop_device(mupdf::thread_context(), device_); }
    NullCapture(const NullCapture&) = delete;
    NullCapture& operator=(const NullCapture&) = delete;

    fz_device* device() override { return device_; }
    void aim_at_page(std::uint64_t, const fz_rect&, bool) override {}
    void aim_at_annotation(std::uint64_t) override {}
    void end_run() override {}
    void finish_page(std::uint64_t) override {}

private:
    fz_device* device_;
};

// Text the library owns, as UTF-8; invalid UTF-8 or none gives empty text.
std::string valid_utf8_or_empty(const char* text) {
    if (text == nullptr) return {};
    std::string value(text);
    return base::is_valid_utf8(value) ? value : std::string();
}

// The task is detached and may outlive the load job, so the body has to own all it uses; callers
// move a whole job struct into it.
template <class Body>
void spawn_page_job(std::uint64_t page, Body body) {
    engine::AsyncComputeTaskPool::get().spawn_for_page(page, std::move(body)).detach();
}

// One load: what the passes of the page loop share.
struct PageLoop {
    LoadJobInput& input;
    fz_context* ctx;
    std::shared_ptr<capture::LoadContext> context;
    std::shared_ptr<capture::DocumentCallsLock> document_calls;  // aliases `context`
    capture::PageProgressArray progress;
    utils::SharedArray<std::uint64_t> chapter_offsets;
    std::uint64_t chapter_count = 0;
    pdf_document* pdf = nullptr;
    std::unique_ptr<PageCapture> capture;
    // Counts on across pages, so an id is unique within the load: if the first page visited has
    // two annotations, the next one starts at FIRST_ANNOTATION_ID + 2.
    std::uint64_t next_annotation_id = FIRST_ANNOTATION_ID;
    const std::shared_ptr<spdlog::logger>& logger = log::logger(LOADER_TARGET);
    const std::shared_ptr<spdlog::logger>& annotation_logger = log::logger(ANNOTATIONS_TARGET);

    [[nodiscard]] bool aborted() const { return input.abort_cookie && input.abort_cookie->is_aborted(); }

    void send_empty_annotations(std::uint64_t page) {
        document::loader::PageAnnotations message;
        message.page = page;
        input.sender.send(document::LoaderMessage(std::move(message)));
    }

    // One annotation or widget: read, announce, record, run. Holds the document lock.
    void visit_annotation(pdf_annot* annotation, std::vector<RawAnnotation>& raws,
                          std::vector<AnnotationIndexEntry>& entries) {
        RawAnnotation raw;
        raw.id = next_annotation_id;
        // The guarded calls report through this pointer, so it is set back to null before the next
        // read; a failed read costs only its own field and the annotation is kept.
        ErrorRecord* error = nullptr;
        const std::int32_t kind = guarded_annotation_type(ctx, annotation, &error);
        if (error != nullptr) {
            annotation_logger->warn("Failed to get annotation kind: {}", record_text(error));
        } else {
            // Kinds from -1 to 25 pass; 26 or -2 is stored as -1.
            raw.kind = kind >= -1 && kind <= 25 ? kind : -1;
        }
        error = nullptr;
        fz_rect bounds{};
        guarded_annotation_bounds(&bounds, ctx, annotation, &error);
        if (error != nullptr) {
            annotation_logger->warn("Failed to get annotation bounds: {}", record_text(error));
        } else {
            raw.has_bounds = 1;
            raw.rect = page_space(bounds);
        }
        error = nullptr;
        const bool has_author = guarded_annotation_has_author(ctx, annotation, &error) != 0;
        if (error == nullptr && has_author) {
            const char* author = guarded_annotation_author(ctx, annotation, &error);
            if (error == nullptr) raw.author = valid_utf8_or_empty(author);
        }
        if (error != nullptr) annotation_logger->warn("Failed to get annotation author: {}", record_text(error));
        error = nullptr;
        const char* contents = guarded_annotation_contents(ctx, annotation, &error);
        if (error != nullptr) {
            annotation_logger->warn("Failed to get annotation contents: {}", record_text(error));
        } else {
            raw.contents = valid_utf8_or_empty(contents);
        }
        input.sender.send(document::LoaderMessage(document::loader::Annotation{raw.id}));
        // The entry holds the annotation's position in raws, so it must be taken before the
        // push_back below: the first one gets 0. An annotation without bounds gets no entry but
        // still takes a position.
        if (raw.has_bounds == 1) entries.push_back({raw.rect, raws.size()});
        capture->aim_at_annotation(raw.id);
        raws.push_back(std::move(raw));
        error = nullptr;
        guarded_annotation_run(ctx, annotation, capture->device(), &FLIP, input.abort_cookie->get(), &error);
        if (error != nullptr) annotation_logger->warn("Failed to run annotation: {}", record_text(error));
        capture->end_run();
        ++next_annotation_id;
    }

    // The annotations and widgets of a loaded PDF page, then their job or the empty message.
    void walk_annotations(const mupdf::Page& page, std::uint64_t index) {
        pdf_page* pdf_page = pdf_page_from_fz_page(ctx, page.get());
        std::vector<RawAnnotation> raws;
        std::vector<AnnotationIndexEntry> entries;
        {
            // One lock spans both lists, because stepping through them and visiting an annotation
            // are library calls; it ends before the job is spawned.
            std::lock_guard lock(document_calls->mutex);
            for (pdf_annot* a = pdf_first_annot(ctx, pdf_page); a != nullptr; a = pdf_next_annot(ctx, a)) {
                visit_annotation(a, raws, entries);
            }
            // The library keeps form widgets apart from the other annotations. They go on in the
            // same vectors: after two annotations the first widget has position 2.
            for (pdf_annot* w = pdf_first_widget(ctx, pdf_page); w != nullptr; w = pdf_next_widget(ctx, w)) {
                visit_annotation(w, raws, entries);
            }
        }
        if (raws.empty()) {
            send_empty_annotations(index);
            return;
        }
        AnnotationsJobInput job{std::move(raws), std::move(entries), index, input.sender, input.document};
        spawn_page_job(index, [job = std::move(job)]() mutable { annotations_job(std::move(job)); });
    }

    // One pass of the loop for `index`; false when the load was cancelled.
    bool visit_page(std::uint64_t index) {
        std::unique_lock lock(document_calls->mutex);
        std::optional<mupdf::Page> page;
        // Stays in use when loading or measuring the page fails, so PageBounds goes out for every
        // page visited. A failed load also sends PageFailed, while failed bounds are just logged.
        fz_rect rect = DEFAULT_PAGE_RECT;
        if (auto loaded = mupdf::load_page(input.document, static_cast<std::int32_t>(index))) {
            page.emplace(std::move(*loaded));
            if (auto bounds = mupdf::page_bounds(*page)) {
                rect = *bounds;
            } else {
                logger->warn("Failed to get page {} bounds: {}", index, error_text(bounds.error()));
            }
        } else {
            logger->warn("Failed to load page {}: {}", index, error_text(loaded.error()));
            input.sender.send(document::LoaderMessage(document::loader::PageFailed{index, error_text(loaded.error())}));
        }
        input.sender.send(document::LoaderMessage(document::loader::PageBounds{page_space(rect), index}));
        capture->aim_at_page(index, rect, page.has_value());
        if (page) {
            ErrorRecord* error = nullptr;
            guarded_page_run(ctx, page->get(), capture->device(), &FLIP, input.abort_cookie->get(), &error);
            if (error != nullptr) {
                std::string reason = record_text(error);
                logger->warn("Failed to run page {}: {}", index, reason);
                input.sender.send(document::LoaderMessage(document::loader::PageFailed{index, std::move(reason)}));
            }
            capture->end_run();
        }
        // The page is released under the lock, wherever the pass ends.
        const auto release = [&] {
            page.reset();
            lock.unlock();
        };
        // The cookie makes the library stop a run early, so a cancelled page may be only partly
        // played; leaving here keeps it from being finished or marked.
        if (aborted()) {
            release();
            return false;
        }
        // walk_annotations takes the same mutex itself, so it is given up first.
        lock.unlock();
        if (page && pdf != nullptr) {
            walk_annotations(*page, index);
        } else {
            send_empty_annotations(index);
        }
        capture->finish_page(index);
        // Reading the links and dropping the page are library calls again. The load may have been
        // cancelled in the meantime, hence the second check.
        lock.lock();
        if (aborted()) {
            release();
            return false;
        }
        if (!page) {
            lock.unlock();
            progress[index].set_capture_finished();
            return true;
        }
        // A page without links, or whose links fail to load, starts no job and sends nothing;
        // annotations differ, as their empty case sends an empty message.
        if (auto links = mupdf::load_links(*page); links && links->get() != nullptr) {
            LinksJobInput job{std::move(*links), input.document, chapter_offsets, chapter_count, index,
                              input.sender, input.abort_cookie, document_calls};
            spawn_page_job(index, [job = std::move(job)]() mutable { links_job(std::move(job)); });
        }
        release();
        progress[index].set_capture_finished();
        return true;
    }
};

}  // namespace

// Negating y swaps top and bottom, so the corners have to be sorted again: y from 10 to 30 becomes
// -30 to -10.
capture::Box page_space(const fz_rect& rect) { return capture::Box::from_corners(rect.x0, -rect.y0, rect.x1, -rect.y1); }

std::unique_ptr<PageCapture> make_null_capture(CaptureStart) {
    ErrorRecord* error = nullptr;
    fz_device* device = guarded_device_new(mupdf::thread_context(), sizeof(fz_device), &error);
    if (error != nullptr) QX_PANIC("Failed to create a device: {}", record_text(error));
    return std::make_unique<NullCapture>(device);
}

void run_load_job(LoadJobInput input) {
    // visit_page uses the cookie without a null check, so a missing one is stopped here; aborted()
    // alone would let it pass.
    QX_ASSERT(input.abort_cookie != nullptr, "The load job needs its abort cookie");
    auto context = std::make_shared<capture::LoadContext>();
    PageLoop loop{input, mupdf::thread_context(), context,
                  std::shared_ptr<capture::DocumentCallsLock>(context, &context->document_calls), nullptr, {}, 0, nullptr,
                  nullptr};

    ChapterPages counted;
    std::vector<document::OutlineEntry> outline;
    {
        std::lock_guard lock(loop.document_calls->mutex);
        counted = count_chapter_pages(input.document);
        // Null for a document that is not a PDF, which later makes visit_page skip the annotation
        // walk.
        loop.pdf = pdf_specifics(loop.ctx, input.document.get());
        if (counted.pages > 0) outline = read_outline(input.document, counted.offsets, counted.offsets.size());
    }
    const std::uint64_t page_count = counted.pages;
    // Ends without sending a message; the early return also keeps page_count - 1 below from
    // wrapping.
    if (page_count == 0) {
        loop.logger->warn("Failed to open document because it had 0 pages");
        return;
    }
    loop.chapter_offsets = utils::SharedArray<std::uint64_t>::copy_of(counted.offsets);
    loop.chapter_count = counted.offsets.size();
    loop.progress = capture::make_page_progress(page_count);
    input.sender.send(document::LoaderMessage(document::loader::DocumentInfo{loop.progress, page_count}));
    input.sender.send(document::LoaderMessage(document::loader::Outline{std::move(outline)}));

    loop.capture = input.make_capture(
        {input.settings, context, loop.progress, page_count, input.abort_cookie, input.sender, input.document});
    BitTree taken(page_count);
    bool finished = false;
    for (;;) {
        // The focus is read anew for each pass, so the order follows a moving focus. It can lie
        // past the end: with 10 pages a focus of 42 becomes 9, and once page 9 is taken the next
        // pick is 8.
        const std::uint64_t focus = std::min(engine::focus_page(), page_count - 1);
        const std::optional<std::uint64_t> page = taken.nearest_unset(focus);
        if (!page) {
            finished = true;
            break;
        }
        // Marked before the visit, so a page that fails is not tried again and the loop ends after
        // at most page_count visits.
        taken.set_bit(*page);
        if (loop.aborted() || !loop.visit_page(*page)) break;
    }

    std::lock_guard lock(loop.document_calls->mutex);
    if (finished) fz_flush_warnings(loop.ctx);
    ErrorRecord* error = nullptr;
    // Done after a cancelled load too, since the library warns when a device is dropped unclosed.
    guarded_device_close(loop.ctx, loop.capture->device(), &error);
    if (error != nullptr) loop.logger->warn("Failed to close the capture device: {}", record_text(error));
    // Dropped by hand while the lock is held; loop was declared before the lock, so its own
    // destructor would run after the unlock.
    loop.capture.reset();
}

}  // namespace qx::core::loading
