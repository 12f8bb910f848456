/*
 * Turns one tessellated page into loader messages and mesh jobs. The transparent pass runs first,
 * on the calling task, because it is handed the opaque lists too; then each non-empty list moves
 * into a mesh job of its own, and the page's text is joined and sent. Pages meet in the load's
 * text accumulator, where the call that reaches its target takes all texts and sends the
 * document's table. A cancel check that answers true ends the call there, while jobs already
 * spawned go on by themselves.
 */
#include "page_assets/post_process.hpp"

#include "page_assets/color_meshes.hpp"
#include "page_assets/page_text.hpp"
#include "page_assets/transparent_meshes.hpp"
#include "qx_engine/task_pool.hpp"

#include <algorithm>

namespace qx::core::page_assets {
namespace {

using tessellation::PageTessellationOutput;

std::uint64_t non_empty(const PageTessellationOutput& output) {
    return std::uint64_t{!output.solid.empty()} + !output.line.empty() + !output.images.empty() +
           !output.glyphs.empty();
}

// Starts `body(context, list)` as a job of the page; the list moves into the job.
template <class List, class Body>
void start_job(const PostProcessShared& shared, const PageJobContext& context, List list, Body body) {
    // The spawned std::function must be copyable, so the list sits behind a shared_ptr. The body
    // moves the list out, so a job can run just once.
    auto job = std::make_shared<List>(std::move(list));
    shared.spawn(context.page, [context, job, body] { body(context, std::move(*job)); });
}

}  // namespace

void post_process_page(PageTessellationOutput output, const PostProcessShared& shared) {
    const loading::AbortCookie& abort = *shared.abort;
    post_process_page(std::move(output), shared, [&abort](int) { return abort.is_aborted(); });
}

void post_process_page(PageTessellationOutput output, const PostProcessShared& shared, const CancelChecks& cancelled) {
    const loading::AbortCookie& abort = *shared.abort;
    if (cancelled(1)) return;
    const PageJobContext context{shared.settings, output.page_index, shared.progress, shared.progress_count,
                                 shared.abort, shared.sender};
    if (!output.failures.empty()) context.send(document::loader::PageFailed{output.page_index, output.failures.front()});
    capture::PageProgress& progress = context.page_progress();
    // Counts the filled lists plus one for the pass itself: solid, glyph and transparent items
    // give 3.
    progress.post_expected.store(non_empty(output) + !output.transparent.empty(), std::memory_order_release);
    if (!output.transparent.empty()) {
        // Must precede the pass: the merge result names items by their index in this vector, so
        // their order is fixed from here on.
        std::sort(output.transparent.begin(), output.transparent.end(),
                  [](const auto& a, const auto& b) { return a.order_key < b.order_key; });
        if (cancelled(2)) return;
        std::optional<TransparentMergeResult> result =
            process_transparent_items(output.solid, output.line, output.images, output.glyphs, output.transparent,
                                      shared.settings.max_transparent_items, abort);
        if (cancelled(3)) return;
        progress.post_done.fetch_add(1, std::memory_order_acq_rel);
        // The lists are counted again because the pass was handed them. If the example above keeps
        // its two lists and yields a result, the total becomes 2 + 1 + 1 = 4, with the pass
        // already done.
        progress.post_expected.store(non_empty(output) + 1 + (result ? 1 : 0), std::memory_order_release);
        if (result) {
            auto job = std::make_shared<std::pair<TransparentMergeResult, std::vector<tessellation::RawTransparentItem>>>(
                std::move(*result), std::move(output.transparent));
            shared.spawn(context.page, [context, job, tiles = shared.image_tiles, glyphs = shared.glyph_images] {
                build_transparent_meshes(context, tiles, glyphs, std::move(job->first), std::move(job->second));
            });
        }
    }
    progress.set_post_scheduled();

    if (!output.solid.empty()) {
        start_job(shared, context, std::move(output.solid), [](const PageJobContext& c, auto items) {
            build_color_meshes(c, std::move(items), ColorMeshKind::Solid);
        });
    }
    if (!output.line.empty()) {
        start_job(shared, context, std::move(output.line), [](const PageJobContext& c, auto items) {
            build_color_meshes(c, std::move(items), ColorMeshKind::Line);
        });
    }
    if (!output.images.empty()) {
        start_job(shared, context, std::move(output.images), [find = shared.image_tiles](const PageJobContext& c, auto items) {
            build_image_meshes(c, find, std::move(items));
        });
    }
    if (!output.glyphs.empty()) {
        start_job(shared, context, std::move(output.glyphs), [find = shared.glyph_images](const PageJobContext& c, auto items) {
            build_glyph_meshes(c, find, std::move(items));
        });
    }

    std::vector<TextSpan> spans = std::move(output.text);
    if (cancelled(4)) return;
    TextBuilder page_text = build_page_text(std::move(spans));
    if (cancelled(5)) return;
    // Sent before the text enters the accumulator, so a page in the whole text has had its own
    // table sent earlier. The builder stays intact for the move below.
    context.send(document::loader::PageText{
        std::make_unique<document::TextData>(build_page_search_table(page_text, context.page)), context.page});

    std::vector<TextSpan> all;
    {
        capture::PageTextAccumulator& accumulator = shared.load->page_text;
        std::lock_guard lock(accumulator.mutex);
        accumulator.texts.push_back({context.page, std::move(page_text)});
        if (accumulator.texts.size() == accumulator.target) {
            // Emptying the list and zeroing the target under the lock lets one call win: a later
            // push makes the size at least 1, which cannot equal 0. The document's table is then
            // built outside the lock.
            all = std::move(accumulator.texts);
            accumulator.texts.clear();
            accumulator.target = 0;
        }
    }
    if (!all.empty()) {
        context.send(document::loader::WholeText{
            std::make_unique<document::TextData>(build_document_search_table(std::move(all)))});
    }
}

SpawnPageJob pool_page_jobs(engine::TaskPool& pool) {
    // The pool is held by reference and must outlive the returned function.
    return [&pool](std::uint64_t page, std::function<void()> job) { pool.spawn_for_page(page, std::move(job)).detach(); };
}

tessellation::PostProcessPage page_post_processor(std::shared_ptr<const PostProcessShared> shared) {
    return [shared = std::move(shared)](PageTessellationOutput output) { post_process_page(std::move(output), *shared); };
}

}  // namespace qx::core::page_assets
