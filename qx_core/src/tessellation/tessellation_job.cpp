/*
 * Runs a batch from replay to merged page output and closes pages once all their jobs are counted.
 * Each job replays into a private context backed by pooled arenas, then merges under its page's
 * shard lock. The page-finished job supplies the expected count through the same locked update, so
 * either side may come last, and the one that completes the page passes it on after the lock is
 * released.
 */
#include "tessellation/tessellation_job.hpp"

#include "log/log_facility.hpp"
#include "qx_base/panic.hpp"
#include "tessellation/clip_geometry.hpp"
#include "tessellation/command_replay.hpp"
#include "tessellation/glyph_prefetch.hpp"
#include "tessellation/text_items.hpp"

#include <optional>

namespace qx::core::tessellation {
namespace {

// The job's arenas, given back to their pools when the job ends.
struct JobArenas {
    TessellationShared& shared;
    tess::Arena job;
    tess::Arena scratch;

    explicit JobArenas(TessellationShared& s)
        : shared(s), job(tess::take_pooled_arena(s.job_arenas)), scratch(tess::take_pooled_arena(s.scratch_arenas)) {}
    // A copy would hand the same arenas back to the pools twice.
    JobArenas(const JobArenas&) = delete;
    JobArenas& operator=(const JobArenas&) = delete;
    ~JobArenas() {
        tess::return_arenas(shared.job_arenas, std::move(job));
        tess::return_arenas(shared.scratch_arenas, std::move(scratch));
    }
};

template <class T>
void append_moved(std::vector<T>& to, std::vector<T>& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Runs under the page's shard lock. Jobs of a page can merge in any order, so the text carries its
// batch index. The context's lists are left with moved-from elements and must not be read
// afterwards.
void merge_output(PageTessellationOutput& page, TessellationContext& context, std::uint64_t batch_index) {
    append_moved(page.solid, context.solid);
    append_moved(page.line, context.line);
    append_moved(page.images, context.images);
    append_moved(page.failures, context.failures);
    append_moved(page.glyphs, context.glyphs);
    append_moved(page.transparent, context.transparent);
    if (!context.text.segments.empty()) page.text.push_back({batch_index, std::move(context.text)});
}

// Makes the context (page rectangle), builds the batch's missing glyphs side by side, adds the
// initial clips and replays the batch into it; nothing when an invariant broke on the way.
std::optional<TessellationContext> replay_batch(const TessellationJob& job, JobArenas& arenas) {
    const TessellationShared& shared = *job.shared;
    std::optional<TessellationContext> context;
    try {
        base::PanicCatchScope scope;
        context.emplace(arenas.job, job.page_rect, shared.settings, *shared.images, *shared.glyphs);
        const capture::CaptureBatch& batch = job.batch;
        // Done before the initial clips are built, because text clips ask the glyph cache as well.
        prefetch_batch_glyphs(batch, *shared.glyphs, *shared.abort, engine::AsyncComputeTaskPool::try_get(),
                              context->advances);
        // Reserving up front spares the stack from reallocating while the initial clips are
        // pushed.
        context->clip_stack.reserve(batch.initial_clips.size());
        for (const capture::ClipEntry& entry : batch.initial_clips) {
            // Clips accumulate: with two entries, the second is added to a copy that already holds
            // the page rectangle and the first.
            build_clip_geometry(context->push_clip_copy(), entry, context->glyph_cache, context->advances);
        }
        // The constructor filled pending from the bare page rectangle; it is copied again so that
        // the first items are swept under the initial clips.
        tess::copy_clip_state(context->pending, context->current_clip(), context->job_arena);
        capture::DrawState state = capture::initial_draw_state(batch);
        ReplayContext replay{batch.commands, *shared.abort, *context, state, arenas.scratch, batch.path_words};
        replay_commands(replay);
        return context;
    } catch (const base::PanicUnwind&) {
        // The partly filled context is dropped whole, so none of its geometry reaches the page.
        return std::nullopt;
    }
}

}  // namespace

void run_tessellation_job(TessellationJob job) {
    TessellationShared& shared = *job.shared;
    std::optional<PageTessellationOutput> complete;
    {
        // Declared before the context so that it is destroyed after it: the context's clip lists
        // live in the job arena, which must not return to its pool while they exist.
        JobArenas arenas(shared);
        std::optional<TessellationContext> context = replay_batch(job, arenas);
        const bool replayed = context.has_value();
        // Read before the batch is moved away, since the log line and the merge still need it.
        const std::uint64_t batch_index = job.batch.batch_index;
        shared.load->batch_pool.give_back(std::move(job.batch));
        if (!replayed) {
            log::logger(TESSELLATION_TARGET)
                ->error("<p.{}:{}> TessellationJob panicked", job.page_index, batch_index);
        }
        // Checked before the unchecked index into the progress array on the next statement.
        QX_ASSERT(job.page_index < shared.progress_count, "page {} outside the progress list of {} pages",
                  job.page_index, shared.progress_count);
        shared.progress[job.page_index].tessellation_done.fetch_add(1, std::memory_order_acq_rel);
        complete = shared.outputs.update(job.page_index, [&](PageTessellationOutput& page) {
            if (replayed) merge_output(page, *context, batch_index);
            // Counted even when the replay failed; otherwise done would stay below expected and
            // the page would remain in the map.
            page.done += 1;
        });
    }
    // Runs outside the block, with the arenas already returned and the shard unlocked, so a slow
    // post-processing step holds up neither.
    if (complete) shared.post_process(std::move(*complete));
}

void page_finished_job(const std::shared_ptr<TessellationShared>& shared, std::uint64_t page_index,
                       PageRect page_rect, std::uint64_t job_count) {
    // Leaving early keeps expected at its unknown value, so the page is not completed by this
    // call.
    if (shared->abort->is_aborted()) return;
    std::optional<PageTessellationOutput> complete = shared->outputs.update(page_index, [&](PageTessellationOutput& page) {
        // Until this is set, done cannot match the huge placeholder. With a count of 3 and 2 jobs
        // merged, the third job completes the page; with a count of 0 and none merged, this call
        // does.
        page.expected = job_count;
        const auto [x0, y0, x1, y1] = page_rect;
        const std::uint32_t white = gpu_assets::pack_color(255, 255, 255, 255);
        // Four corners shared by two triangles, 0-1-2 and 0-2-3, on layer 0 with order 1.
        page.solid.push_back({{{x0, y0, 1, white}, {x1, y0, 1, white}, {x1, y1, 1, white}, {x0, y1, 1, white}},
                              {0, 1, 2, 0, 2, 3},
                              0,
                              1});
    });
    if (complete) shared->post_process(std::move(*complete));
}

}  // namespace qx::core::tessellation
