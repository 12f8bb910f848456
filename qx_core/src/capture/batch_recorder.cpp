/*
 * Records into one capture batch at a time and passes filled ones to tessellation jobs. The
 * recorder's state runs on from batch to batch, while a batch keeps its own copy of the state it
 * starts from, so its job can replay it independently. begin_page and begin_run rewrite that
 * starting state in place, so commands still pending must be flushed before either is called.
 */
#include "capture/batch_recorder.hpp"

#include "qx_base/panic.hpp"
#include "qx_mupdf/context.hpp"
#include "utils/saturating.hpp"

#include <algorithm>
#include <utility>

namespace qx::core::capture {

namespace {

std::uint64_t non_negative(int value) { return value < 0 ? 0 : static_cast<std::uint64_t>(value); }

}  // namespace

BatchRecorder::BatchRecorder(std::shared_ptr<LoadContext> load_context, PageProgressArray progress_array,
                             std::size_t progress_length, SpawnTessellationJob spawn_job)
    : load(std::move(load_context)),
      progress(std::move(progress_array)),
      progress_count(progress_length),
      spawn(std::move(spawn_job)) {
    // Made in the body because it needs the members initialized above; load_context has been moved
    // from by now. The state is cloned since new_capture_batch consumes what it is given.
    batch = new_capture_batch(load->batch_pool, clone_batch_state(state), capacity);
}

void begin_page(BatchRecorder& recorder, std::uint64_t page_index, std::uint64_t layer) {
    BatchState& state = recorder.state;
    recorder.page_index = page_index;
    state.depth_order = 1;
    state.batch_index = 0;
    state.command_index = 0;
    state.sub_index = 0;
    begin_run(recorder, layer);
}

void begin_run(BatchRecorder& recorder, std::uint64_t layer) {
    BatchState& state = recorder.state;
    state.color = {0.0F, 0.0F, 0.0F, 255.0F};
    state.layer = layer;
    state.group_stack.clear();
    // The entries hold counted references, so clearing the vector alone would leak them. The
    // batch's initial clips below own separate references and are released separately.
    drop_clip_list(state.clip_stack);

    // The emptied state names no library objects: its values are installed directly.
    CaptureBatch& batch = recorder.batch;
    drop_clip_list(batch.initial_clips);
    batch.group_stack.clear();
    copy_batch_position(state, batch);
}

void flush_capture_batch(BatchRecorder& recorder) {
    recorder.pending_image_bytes = 0;
    // Doubled before the next batch is made, so that one already gets the larger limit: 16, 32, 64
    // and so on, reaching 512 with the fifth flush.
    recorder.capacity = std::min(2 * recorder.capacity, MAX_BATCH_CAPACITY);
    if (recorder.batch.commands.empty()) return;

    // Raised before the state is cloned, so the next batch carries the new index while the one
    // handed over keeps its own.
    recorder.state.batch_index += 1;
    CaptureBatch next =
        new_capture_batch(recorder.load->batch_pool, clone_batch_state(recorder.state), recorder.capacity);
    CaptureBatch previous = std::exchange(recorder.batch, std::move(next));

    QX_ASSERT(recorder.page_index < recorder.progress_count, "Page index {} outside the progress list of {} pages",
              recorder.page_index, recorder.progress_count);
    // Counted before the job is spawned, so a job that ends quickly cannot finish before it has
    // been counted as started.
    recorder.progress[recorder.page_index].count_tessellation_started();
    recorder.spawn(recorder.page_index, std::move(previous));
}

void check_capacity(BatchRecorder& recorder) {
    if (recorder.batch.commands.size() >= recorder.capacity) flush_capture_batch(recorder);
}

std::uint64_t image_byte_size(int w, int h, int n, int bpc) {
    // The whole-number division comes first, so 16 bits give 2 bytes and 4 bits give 0. An image
    // of 640 by 480 with 3 components of 8 bits counts 921600.
    const std::uint64_t bytes_per_component = non_negative(bpc) / 8;
    return utils::saturating_mul(utils::saturating_mul(utils::saturating_mul(non_negative(w), non_negative(h)), non_negative(n)),
                          bytes_per_component);
}

void record_image(BatchRecorder& recorder, fz_image* image, std::uint32_t color, float alpha, std::uint8_t is_mask,
                  std::uint8_t color_params, const Matrix& matrix) {
    const std::uint64_t size = image_byte_size(image->w, image->h, image->n, image->bpc);
    // With 921600 bytes pending, an image of 200000 would exceed 1048576 and goes into a new
    // batch. The test for 0 avoids a flush for an oversized image when no image bytes are pending.
    if (recorder.pending_image_bytes != 0 &&
        utils::saturating_add(recorder.pending_image_bytes, size) > IMAGE_BUDGET_BYTES) {
        flush_capture_batch(recorder);
    }
    // The command stores a bare pointer, so the reference taken here is the one
    // drop_capture_command releases later.
    fz_keep_image(mupdf::thread_context(), image);

    BatchState& state = recorder.state;
    state.depth_order += 1;
    state.command_index += 1;
    // The casts keep the low eight bits of each shift, so 0x336699 becomes 0x33, 0x66, 0x99 and
    // bits above the lowest 24 are ignored.
    recorder.batch.commands.emplace_back(command::Image{
        .matrix = matrix,
        .image = image,
        .alpha = alpha,
        .color = {static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 8),
                  static_cast<std::uint8_t>(color)},
        .is_mask = is_mask,
        .color_params = color_params,
    });
    state.depth_order += 1;  // an image takes two depth orders
    recorder.pending_image_bytes = utils::saturating_add(recorder.pending_image_bytes, size);
}

void push_clip(BatchRecorder& recorder, ClipEntry entry) {
    // The clone gives the state references of its own, because the batch may be replayed and
    // dropped while the clip is still on the stack.
    recorder.state.clip_stack.push_back(clone_clip_entry(entry));
    if (!recorder.batch.commands.empty()) {
        recorder.batch.commands.emplace_back(command::PushClip{entry});
    } else {
        // With nothing recorded yet the clip applies to the whole batch, so it can join the
        // starting state. The batch stays without commands, and a flush at this point hands
        // nothing over.
        recorder.batch.initial_clips.push_back(entry);
    }
}

}  // namespace qx::core::capture
