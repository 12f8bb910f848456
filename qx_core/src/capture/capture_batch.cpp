/*
 * Manages the library references owned by recorder states and batches, and packs paths into a
 * batch's word list. Clip entries and commands are plain values with counted pointers, so a copy
 * has to clone them and an overwrite or destruction has to release them first. Moving transfers
 * the pointers without touching the counts.
 */
#include "capture/capture_batch.hpp"

#include "qx_mupdf/context.hpp"
#include "qx_mupdf/guarded_calls.h"

#include <utility>

namespace qx::core::capture {

void drop_clip_list(std::vector<ClipEntry>& clips) {
    for (ClipEntry& entry : clips) drop_clip_entry(entry);
    clips.clear();
}

BatchState& BatchState::operator=(BatchState&& other) noexcept {
    if (this != &other) {
        // A plain vector move would discard the old entries without releasing them. The self-check
        // above matters for the same reason: assigning to itself would release the clips being
        // kept.
        drop_clip_list(clip_stack);
        group_stack = std::move(other.group_stack);
        clip_stack = std::move(other.clip_stack);
        copy_batch_position(other, *this);
    }
    return *this;
}

BatchState::~BatchState() { drop_clip_list(clip_stack); }

BatchState clone_batch_state(const BatchState& state) {
    BatchState copy;
    copy.group_stack = state.group_stack;
    copy.clip_stack.reserve(state.clip_stack.size());
    for (const ClipEntry& entry : state.clip_stack) copy.clip_stack.push_back(clone_clip_entry(entry));
    copy_batch_position(state, copy);
    return copy;
}

void CaptureBatch::clear() {
    drop_clip_list(initial_clips);
    for (CaptureCommand& command : commands) drop_capture_command(command);
    commands.clear();
    path_words.clear();
}

CaptureBatch& CaptureBatch::operator=(CaptureBatch&& other) noexcept {
    if (this != &other) {
        // Releases what this batch owned before its lists are replaced. The move constructor needs
        // no such step, as its target owns nothing yet and the moved-from lists are left empty for
        // the destructor.
        clear();
        group_stack = std::move(other.group_stack);
        initial_clips = std::move(other.initial_clips);
        copy_batch_position(other, *this);
        commands = std::move(other.commands);
        path_words = std::move(other.path_words);
    }
    return *this;
}

CaptureBatch::~CaptureBatch() { clear(); }

DrawState initial_draw_state(const CaptureBatch& batch) {
    return DrawState{
        .group_stack = batch.group_stack,
        .command_index = batch.command_index,
        .sub_index = batch.sub_index,
        .color = batch.color,
        .layer = batch.layer,
        .depth_order = batch.depth_order,
    };
}

std::expected<std::uint64_t, mupdf::MuPdfError> append_packed_path(CaptureBatch& batch, const fz_path* path) {
    const std::size_t bytes = path_packed_size(path);
    const std::size_t offset = batch.path_words.size();
    // Rounds up to whole words, so 20 bytes take 3 words, and resize fills the new words with
    // zeros. Callers get an index rather than a pointer because later growth may move the storage.
    batch.path_words.resize(offset + (bytes + 7) / 8);
    ErrorRecord* error = nullptr;
    guarded_path_pack_flat(mupdf::thread_context(), reinterpret_cast<std::uint8_t*>(batch.path_words.data() + offset),
                           bytes, path, &error);
    if (error != nullptr) {
        // Removes the reserved words again, including anything partly written, so the next path
        // starts at the same offset.
        batch.path_words.resize(offset);
        return std::unexpected(mupdf::error_from_record(error));
    }
    return offset;
}

}  // namespace qx::core::capture
