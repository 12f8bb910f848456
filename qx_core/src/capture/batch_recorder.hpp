#pragma once
// The capture device's batch fields and the operations that fill and hand over its batches:
// push_clip, record_image, flush_capture_batch and the capacity check. The load job's thread owns
// the recorder; a batch handed over belongs to the job it is handed to, which gives it back to the
// load's pool after its replay.

#include "capture/capture_batch.hpp"
#include "capture/load_context.hpp"
#include "capture/page_progress.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace qx::core::capture {

// Starts the tessellation job of a full batch of the given page.
using SpawnTessellationJob = std::function<void(std::uint64_t page_index, CaptureBatch batch)>;

// The first batch of a load is handed over at this many commands; every flush doubles it up to
// MAX_BATCH_CAPACITY, and it is kept from page to page.
inline constexpr std::uint64_t FIRST_BATCH_CAPACITY = 16;
inline constexpr std::uint64_t MAX_BATCH_CAPACITY = 512;
// The image bytes of one batch, except that the first image of a batch is always taken.
inline constexpr std::uint64_t IMAGE_BUDGET_BYTES = 1'048'576;

struct BatchRecorder {
    BatchRecorder(std::shared_ptr<LoadContext> load, PageProgressArray progress, std::size_t progress_count,
                  SpawnTessellationJob spawn);

    BatchState state;  // the current state
    CaptureBatch batch;  // the current batch
    std::uint64_t capacity = FIRST_BATCH_CAPACITY;
    std::uint64_t pending_image_bytes = 0;  // image bytes recorded into the current batch
    std::uint64_t page_index = 0;

    std::shared_ptr<LoadContext> load;
    PageProgressArray progress;
    std::size_t progress_count = 0;
    SpawnTessellationJob spawn;
};

// Starts a page: the counters (batch_index, command_index, sub_index 0, depth_order 1), colour
// (0, 0, 0, 255.0) and layer are reset, the clip and group stacks emptied, and a copy of the
// state installed as the initial state of the still empty current batch. The capacity stays.
void begin_page(BatchRecorder& recorder, std::uint64_t page_index, std::uint64_t layer);
// Starts a run on the page: colour (0, 0, 0, 255.0) and layer reset, the clip and group stacks
// emptied and the state installed as the start of the still empty current batch; the counters
// carry on (begin_page calls it after resetting them).
void begin_run(BatchRecorder& recorder, std::uint64_t layer);

// Hands the current batch, if it has any command, to a new tessellation job and starts the next
// batch; the capacity doubles (at most 512) and the image budget restarts either way.
void flush_capture_batch(BatchRecorder& recorder);

// Flushes when the current batch holds `capacity` commands or more; called after every recording.
void check_capacity(BatchRecorder& recorder);

// The bytes an image counts against the budget: w × h × n × (bpc ÷ 8) in 64 bits, saturating at
// the u64 maximum; fewer than 8 bits per component count 0, as do negative sizes.
std::uint64_t image_byte_size(int w, int h, int n, int bpc);

// Appends an Image command holding a new reference on the image, flushing first when the image
// would take the batch's image bytes over the budget. `color` is 0xRRGGBB.
void record_image(BatchRecorder& recorder, fz_image* image, std::uint32_t color, float alpha, std::uint8_t is_mask,
                  std::uint8_t color_params, const Matrix& matrix);

// Pushes a clone of the entry on the clip stack and records the entry: as a PushClip command, or
// as an initial clip while the batch has no commands. The entry's references pass to the batch.
void push_clip(BatchRecorder& recorder, ClipEntry entry);

}  // namespace qx::core::capture
