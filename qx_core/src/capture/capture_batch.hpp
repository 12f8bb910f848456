#pragma once
// CaptureBatch: a run of recorded commands with the drawing state they start from, replayable on
// any thread without the library's lock. A batch owns the references of its initial clips and of
// its commands and releases them when it is dropped or reused.

#include "capture/capture_command.hpp"
#include "qx_mupdf/errors.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <vector>

namespace qx::core::capture {

// The drawing state the capture device keeps while it records and that the replay of a batch
// reads and advances in place.
struct DrawState {
    std::vector<std::uint64_t> group_stack;  // group words of the open groups; its length is the depth
    std::uint32_t command_index = 0;         // counts drawing and group commands; high half of order keys
    std::uint32_t sub_index = 0;             // base of the low half of order keys
    std::array<float, 4> color{0.0F, 0.0F, 0.0F, 255.0F};
    std::uint64_t layer = 0;
    std::uint32_t depth_order = 0;  // low 24 bits of the ColorVertex word of new geometry
};

// The capture device's current state, of which every batch starts with a copy: its open groups,
// its clip stack (outermost first), the batch counter and the DrawState counters. Owns the clip
// stack's references.
struct BatchState {
    BatchState() = default;
    BatchState(BatchState&&) noexcept = default;
    BatchState& operator=(BatchState&& other) noexcept;
    BatchState(const BatchState&) = delete;
    BatchState& operator=(const BatchState&) = delete;
    ~BatchState();

    std::vector<std::uint64_t> group_stack;
    std::vector<ClipEntry> clip_stack;
    std::uint64_t batch_index = 0;
    std::uint32_t command_index = 0;
    std::uint32_t sub_index = 0;
    std::array<float, 4> color{0.0F, 0.0F, 0.0F, 255.0F};
    std::uint64_t layer = 0;
    std::uint32_t depth_order = 0;
};

// A copy with references of its own: the group stack copied, every clip cloned.
BatchState clone_batch_state(const BatchState& state);

// Copies the position and drawing values a batch starts from (counters, colour, layer, depth
// order) between a BatchState and a CaptureBatch, which name them alike.
template <class From, class To>
void copy_batch_position(const From& from, To& to) {
    to.batch_index = from.batch_index;
    to.command_index = from.command_index;
    to.sub_index = from.sub_index;
    to.color = from.color;
    to.layer = from.layer;
    to.depth_order = from.depth_order;
}

// Releases every clip entry of the list and empties it (the memory stays).
void drop_clip_list(std::vector<ClipEntry>& clips);

class CaptureBatch {
public:
    CaptureBatch() = default;
    CaptureBatch(CaptureBatch&& other) noexcept = default;
    CaptureBatch& operator=(CaptureBatch&& other) noexcept;
    CaptureBatch(const CaptureBatch&) = delete;
    CaptureBatch& operator=(const CaptureBatch&) = delete;
    ~CaptureBatch();

    // Releases the initial clips and the commands and empties both lists and the path words,
    // keeping their memory.
    void clear();

    // The initial state, a copy of the device's current state taken when the batch was made and
    // updated in place while the batch has no commands.
    std::vector<std::uint64_t> group_stack;
    std::vector<ClipEntry> initial_clips;  // the clips in force at the first command, outermost first
    std::uint64_t batch_index = 0;         // position among the page's batches, from 0
    std::uint32_t command_index = 0;
    std::uint32_t sub_index = 0;
    std::array<float, 4> color{0.0F, 0.0F, 0.0F, 255.0F};
    std::uint64_t layer = 0;
    std::uint32_t depth_order = 0;

    std::vector<CaptureCommand> commands;     // in recording order
    std::vector<std::uint64_t> path_words;  // the flat-packed paths of FillPath and StrokePath
};

// The batch's initial DrawState, from which its replay starts.
DrawState initial_draw_state(const CaptureBatch& batch);

// Packs the path flat into whole 8-byte words after the end of the batch's path words and returns
// the offset of its first word. On failure the path words are as before.
std::expected<std::uint64_t, mupdf::MuPdfError> append_packed_path(CaptureBatch& batch, const fz_path* path);

}  // namespace qx::core::capture
