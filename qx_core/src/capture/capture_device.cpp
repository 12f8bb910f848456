// Sections:
//   Device shell        the library device that owns the CaptureDevice, creation and drop
//   Load job's calls    aim_at_page, aim_at_annotation, end_run
//   Colours             convert_color, set_color, the alpha rule
//   Callbacks           paths, text, images, clips, groups, masks, layers, the unsupported ones
#include "capture/capture_device.hpp"

#include "document/reorder_bidi_text.hpp"
#include "log/log_facility.hpp"
#include "qx_base/panic.hpp"
#include "qx_base/utf8.hpp"
#include "qx_mupdf/capture_calls.h"
#include "qx_mupdf/color_params.hpp"
#include "qx_mupdf/context.hpp"

#include <fmt/format.h>

#include <cmath>
#include <utility>

namespace qx::core::capture {

namespace {

// ---------------------------------------------------------------------------------------------
// Device shell

struct DeviceShell {
    // The library sees only this base part, so it has to stay the first member: state_of casts the
    // fz_device pointer straight to the shell.
    fz_device super;
    // Owned by the shell: create_capture_device allocates it and drop_capture_device deletes it.
    CaptureDevice* state;
};

// Valid only for a device made by create_capture_device, and only until it is dropped; neither
// condition is checked.
CaptureDevice& state_of(fz_device* device) { return *reinterpret_cast<DeviceShell*>(device)->state; }

Matrix to_matrix(const fz_matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

TransparencyMode mode_of(const CaptureDevice& device) {
    const std::uint8_t mode = device.settings.transparency_mode;
    // The setting is a raw byte, so a value above 4 is read as Full instead of being cast to an
    // enumerator that does not exist.
    return mode <= 4 ? static_cast<TransparencyMode>(mode) : TransparencyMode::Full;
}

const std::shared_ptr<spdlog::logger>& device_log() { return log::logger(CAPTURE_DEVICE_TARGET); }

// Starts a run: the device's stacks emptied, the recorder's state and empty batch restarted.
void aim(CaptureDevice& device, std::uint64_t mode, std::uint64_t layer) {
    // 0 for a page run, 1 for an annotation run; the layer callbacks return early on anything but
    // 0.
    device.mode = mode;
    // Entries left by a run that ended unbalanced would otherwise be matched against the next
    // run's group, layer and clip ends.
    device.skipped_groups.clear();
    device.layer_stack.clear();
    device.open_clips.clear();
    begin_run(device.recorder, layer);
}

void check_capacity(CaptureDevice& device) { capture::check_capacity(device.recorder); }

// Records a change of the current layer: into the empty batch's start, over a SetLayer just
// recorded, or as a new SetLayer.
void record_layer_change(CaptureDevice& device, std::uint64_t layer) {
    // The state follows the change in all three cases below, because the layer callbacks compare
    // against it to decide whether a change needs recording.
    device.recorder.state.layer = layer;
    CaptureBatch& batch = device.recorder.batch;
    // Nothing has been drawn in this batch yet, so its starting layer can simply be replaced and
    // no command is needed.
    if (batch.commands.empty()) {
        batch.layer = layer;
    } else if (auto* last = std::get_if<command::SetLayer>(&batch.commands.back())) {
        // No command lies between the two changes, so the earlier one affects nothing. Leaving
        // layer 3 and entering layer 4 at once first records SetLayer 0, then turns it into
        // SetLayer 4.
        last->layer = layer;
    } else {
        batch.commands.emplace_back(command::SetLayer{layer});
    }
}

// Steps 1 to 3 of the path and text callbacks: the mask and alpha rules, the colour, then the
// counters. False when nothing is to be recorded.
bool begin_drawing(CaptureDevice& device, fz_colorspace* colorspace, const float* color, float alpha,
                   fz_color_params params) {
    // Content between begin_mask and end_mask is dropped before it can touch the colour or the
    // counters.
    if (device.mask_depth != 0) return false;
    const auto used = geometry_alpha(mode_of(device), alpha);
    if (!used) return false;
    // The colour goes first: a SetColor must stand before the command that uses it, and the alpha
    // test below reads the colour this call leaves in the state.
    set_color(device, colorspace, color, *used, params);
    BatchState& state = device.recorder.state;
    // Translucent drawing gets a depth step of its own, while opaque drawing stays at the current
    // one. In modes where geometry_alpha returns 1.0 this adds no step.
    if (state.color[3] < 1.0F) state.depth_order += 1;
    // Counted before the caller packs its path, so a path that fails to pack still uses up an
    // index.
    state.command_index += 1;
    return true;
}

// The offset of the path packed into the current batch, or none (with a warning).
std::optional<std::uint64_t> pack_path(CaptureDevice& device, const fz_path* path) {
    // The offset is relative to the current batch's path words, so the command carrying it must be
    // added to this same batch; callers run check_capacity only after that.
    auto offset = append_packed_path(device.recorder.batch, path);
    if (!offset) {
        device_warning(device, fmt::format("Failed to pack path: {}",
                                           mupdf::format_binding_error(mupdf::BindingError{offset.error()})));
        return std::nullopt;
    }
    return *offset;
}

// Takes one reference for whoever stores the returned pointer; that holder has to release it. The
// cast is needed because the keep call takes a non-const pointer.
const fz_text* keep_text(const fz_text* text) {
    shared_keep(mupdf::thread_context(), const_cast<fz_text*>(text));
    return text;
}

// Clearing the caller's pointer makes a second call on it do nothing.
void release_text(const fz_text*& text) {
    if (text) text_drop_atomic(mupdf::thread_context(), text);
    text = nullptr;
}

// new_text of a text command, and the text becomes last_text (the device keeps its own reference).
std::uint8_t take_text(CaptureDevice& device, const fz_text* text) {
    // Comparing addresses is enough because the device holds a reference on last_text, so no other
    // text can be allocated at that address meanwhile.
    const std::uint8_t new_text = device.last_text == text ? 0 : 1;
    // The new reference is taken before the old one is released; when both are the same object,
    // its count cannot reach zero in between.
    const fz_text* kept = keep_text(text);
    release_text(device.last_text);
    device.last_text = kept;
    return new_text;
}

// Releases a cached converter and the reference on its colorspace.
void drop_converter(fz_context* ctx, std::pair<const fz_colorspace* const, fz_color_converter>& entry) {
    // The converter was made for this colorspace, so it goes first, while the colorspace is still
    // held.
    fz_drop_color_converter(ctx, &entry.second);
    fz_drop_colorspace(ctx, const_cast<fz_colorspace*>(entry.first));
}

// ---------------------------------------------------------------------------------------------
// Callbacks

void device_fill_path(fz_context*, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm,
                      fz_colorspace* colorspace, const float* color, float alpha, fz_color_params params) {
    CaptureDevice& device = state_of(dev);
    // On false nothing is recorded. On true the colour and counters have already advanced, even if
    // the path then fails to pack.
    if (!begin_drawing(device, colorspace, color, alpha, params)) return;
    const auto offset = pack_path(device, path);
    if (!offset) return;
    // The path's data was copied into the batch, so unlike a text command this one holds no
    // reference to a library object.
    device.recorder.batch.commands.emplace_back(
        command::FillPath{to_matrix(ctm), *offset, static_cast<std::uint8_t>(even_odd != 0)});
    check_capacity(device);
}

void device_stroke_path(fz_context*, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                        fz_matrix ctm, fz_colorspace* colorspace, const float* color, float alpha,
                        fz_color_params params) {
    CaptureDevice& device = state_of(dev);
    if (!begin_drawing(device, colorspace, color, alpha, params)) return;
    const auto offset = pack_path(device, path);
    // The stroke reference is taken only below, once the path is packed, so this return has
    // nothing to release.
    if (!offset) return;
    device.recorder.batch.commands.emplace_back(
        command::StrokePath{to_matrix(ctm), *offset, stroke_state_keep_atomic(mupdf::thread_context(), stroke)});
    check_capacity(device);
}

void device_fill_text(fz_context*, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* colorspace,
                      const float* color, float alpha, fz_color_params params) {
    CaptureDevice& device = state_of(dev);
    if (!begin_drawing(device, colorspace, color, alpha, params)) return;
    // Two references result: take_text keeps one for last_text, and the command gets its own from
    // keep_text, so either can be released without regard to the other.
    const std::uint8_t new_text = take_text(device, text);
    device.recorder.batch.commands.emplace_back(command::FillText{to_matrix(ctm), keep_text(text), new_text});
    check_capacity(device);
}

void device_stroke_text(fz_context*, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                        fz_matrix ctm, fz_colorspace* colorspace, const float* color, float alpha,
                        fz_color_params params) {
    CaptureDevice& device = state_of(dev);
    if (!begin_drawing(device, colorspace, color, alpha, params)) return;
    const std::uint8_t new_text = take_text(device, text);
    // The command owns both a text and a stroke reference, and drop_capture_command releases the
    // two together.
    device.recorder.batch.commands.emplace_back(command::StrokeText{
        to_matrix(ctm), keep_text(text), stroke_state_keep_atomic(mupdf::thread_context(), stroke), new_text});
    check_capacity(device);
}

void device_ignore_text(fz_context*, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    CaptureDevice& device = state_of(dev);
    // Ignored text has no colour or alpha, so begin_drawing is bypassed; the mask rule and the
    // command index are handled here instead.
    if (device.mask_depth != 0) return;
    if (device.last_text == text) {
        // The same object as the last text command: the reference is renewed, nothing recorded.
        const fz_text* kept = keep_text(text);
        release_text(device.last_text);
        device.last_text = kept;
    } else {
        device.recorder.state.command_index += 1;
        // The returned flag is not needed, as IgnoreText has no such field. The call still
        // matters: if the same text object is filled next, that FillText gets new_text 0.
        take_text(device, text);
        device.recorder.batch.commands.emplace_back(command::IgnoreText{to_matrix(ctm), keep_text(text)});
    }
    check_capacity(device);
}

// The mask rule and the image alpha rule: the alpha to record, or none.
std::optional<float> image_drawing_alpha(const CaptureDevice& device, float alpha) {
    // Unlike begin_drawing, this neither sets the current colour nor advances the counters; an
    // image carries its colour and alpha in its own command.
    if (device.mask_depth != 0) return std::nullopt;
    return image_alpha(mode_of(device), alpha);
}

std::uint8_t color_byte(float c) {
    // 0.5 gives 127.5 and so 128; 1.2 gives 306, which is clamped to 255. NaN is tested separately
    // because clamp would let it through and converting it to an integer is undefined.
    const float scaled = std::round(c * 255.0F);  // halves away from zero
    return static_cast<std::uint8_t>(std::isnan(scaled) ? 0.0F : std::clamp(scaled, 0.0F, 255.0F));
}

void device_fill_image(fz_context*, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                       fz_color_params params) {
    CaptureDevice& device = state_of(dev);
    const auto used = image_drawing_alpha(device, alpha);
    if (!used) return;
    // Plain images are recorded as white with the mask flag 0, and they keep their packed colour
    // parameters.
    record_image(device.recorder, image, 0xFFFFFF, *used, 0, mupdf::pack_color_params(params), to_matrix(ctm));
    check_capacity(device);
}

void device_fill_image_mask(fz_context*, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* colorspace,
                            const float* color, float alpha, fz_color_params params) {
    CaptureDevice& device = state_of(dev);
    const auto used = image_drawing_alpha(device, alpha);
    if (!used) return;
    // Only the three colour values are used, so the alpha passed in does not matter; the recorded
    // alpha is the one from image_drawing_alpha.
    const std::array<float, 4> rgba = convert_color(device, colorspace, color, 0.0F, params);
    // Red ends up in the high byte: (1.0, 0.5, 0.0) becomes 0xFF8000.
    const std::uint32_t rgb = std::uint32_t{color_byte(rgba[0])} << 16 | std::uint32_t{color_byte(rgba[1])} << 8 |
                              color_byte(rgba[2]);
    record_image(device.recorder, image, rgb, *used, 1, 0, to_matrix(ctm));
    check_capacity(device);
}

// The entry arrives with its references already taken by the callback. The false pushed here marks
// an ordinary clip, so device_pop_clip will undo a recorded one. Masked content is not excluded: a
// clip pushed there is recorded, and so is its pop.
void clip(CaptureDevice& device, ClipEntry entry) {
    device.open_clips.push_back(false);
    push_clip(device.recorder, entry);
    check_capacity(device);
}

void device_clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_rect) {
    // This reference belongs to the clip entry, which names the library path itself and not a
    // packed copy as the drawing commands do.
    shared_keep(ctx, const_cast<fz_path*>(path));
    clip(state_of(dev), {.matrix = to_matrix(ctm), .path = path, .even_odd = static_cast<std::uint8_t>(even_odd != 0),
                         .kind = ClipKind::Path});
}

void device_clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                             fz_matrix ctm, fz_rect) {
    shared_keep(ctx, const_cast<fz_path*>(path));
    // The entry owns one reference on the path and one on the stroke state, both given up by
    // drop_clip_entry.
    clip(state_of(dev), {.matrix = to_matrix(ctm), .path = path, .stroke = stroke_state_keep_atomic(ctx, stroke),
                         .kind = ClipKind::StrokePath});
}

void device_clip_text(fz_context*, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
    clip(state_of(dev), {.matrix = to_matrix(ctm), .text = keep_text(text), .kind = ClipKind::Text});
}

void device_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                             fz_matrix ctm, fz_rect) {
    clip(state_of(dev), {.matrix = to_matrix(ctm), .text = keep_text(text),
                         .stroke = stroke_state_keep_atomic(ctx, stroke), .kind = ClipKind::StrokeText});
}

void device_clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect) {
    clip(state_of(dev), {.matrix = to_matrix(ctm), .image = fz_keep_image(ctx, image), .kind = ClipKind::ImageMask});
}

void device_pop_clip(fz_context*, fz_device* dev) {
    CaptureDevice& device = state_of(dev);
    if (!device.open_clips.empty()) {
        // The flags are matched last in, first out. After end_mask and clip_path the stack is
        // [true, false]: the first pop undoes the recorded clip, and the second only ends the
        // mask.
        const bool mask = device.open_clips.back();
        device.open_clips.pop_back();
        if (mask) {  // the end of a soft mask's clip: nothing of it was recorded
            check_capacity(device);
            return;
        }
    }
    BatchRecorder& recorder = device.recorder;
    if (!recorder.state.clip_stack.empty()) {
        // The stack's entry and the PushClip command are released separately, so each must hold
        // references of its own.
        drop_clip_entry(recorder.state.clip_stack.back());
        recorder.state.clip_stack.pop_back();
    }
    CaptureBatch& batch = recorder.batch;
    if (!batch.commands.empty()) {
        // The clip was pushed and popped with nothing between, so the pair cancels out: the push
        // is removed and no PopClip is written.
        if (std::holds_alternative<command::PushClip>(batch.commands.back())) {
            drop_capture_command(batch.commands.back());
            batch.commands.pop_back();
        } else {
            batch.commands.emplace_back(command::PopClip{});
        }
    } else if (!batch.initial_clips.empty()) {
        // With no commands yet, the pop shortens the list of clips the batch starts with: [A, B]
        // becomes [A]. This only works while the batch is empty, since recorded commands rely on
        // that list.
        drop_clip_entry(batch.initial_clips.back());
        batch.initial_clips.pop_back();
    }
    check_capacity(device);
}

void device_begin_group(fz_context*, fz_device* dev, fz_rect, fz_colorspace*, int isolated, int knockout,
                        int blend_mode, float alpha) {
    CaptureDevice& device = state_of(dev);
    if (device.mask_depth != 0) return;
    // In the other modes groups leave no trace; end_group_command tests the same mode, so begins
    // and ends stay paired.
    if (mode_of(device) != TransparencyMode::Full) return;
    BatchState& state = device.recorder.state;
    // At the outermost level there is no parent, which counts as not knockout.
    const std::uint8_t parent_knockout =
        state.group_stack.empty() ? 0 : unpack_group_word(state.group_stack.back()).knockout;
    // Such a group would composite exactly like its parent. A knockout flag that differs from the
    // parent's changes the result, so that group is recorded even at full alpha with normal
    // blending.
    const bool neutral =
        alpha == 1.0F && blend_mode == FZ_BLEND_NORMAL && isolated == 0 && (knockout != 0) == (parent_knockout != 0);
    if (neutral) {
        // The stored depth tells which end belongs to this group. With A recorded, B skipped and C
        // recorded, the list holds 1 and the depth is 2: the first end closes C, the second finds
        // depth 1 and forgets B, the third closes A.
        device.skipped_groups.push_back(state.group_stack.size());
        check_capacity(device);
        return;
    }
    const std::uint64_t word = pack_group_word({.alpha = alpha,
                                                .blend_mode = static_cast<std::uint8_t>(blend_mode),
                                                .isolated = static_cast<std::uint8_t>(isolated != 0),
                                                .knockout = static_cast<std::uint8_t>(knockout != 0)});
    state.group_stack.push_back(word);
    // Beginning and ending a recorded group each advance both counters, so its content has
    // different depth values from what lies before and after it.
    state.depth_order += 1;
    state.command_index += 1;
    device.recorder.batch.commands.emplace_back(command::BeginGroup{word});
    check_capacity(device);
}

void device_end_group(fz_context*, fz_device* dev) {
    CaptureDevice& device = state_of(dev);
    // A begin inside a mask was not noted, so its end must not close a group opened outside the
    // mask.
    if (device.mask_depth != 0) return;
    end_group_command(device);
}

void device_begin_mask(fz_context*, fz_device* dev, fz_rect, int, fz_colorspace*, const float*, fz_color_params) {
    CaptureDevice& device = state_of(dev);
    device_warning(device, "Unsupported function: begin_mask");
    // A count and not a flag, so that after a nested mask ends, the content of the outer one is
    // still dropped.
    device.mask_depth += 1;
}

void device_end_mask(fz_context*, fz_device* dev) {
    CaptureDevice& device = state_of(dev);
    device_warning(device, "Unsupported function: end_mask");
    if (device.mask_depth > 0) {
        device.mask_depth -= 1;
        // The library treats a finished mask as a clip and later sends pop_clip for it. No
        // ClipEntry exists for that clip, so the true tells device_pop_clip to leave the recorded
        // stacks alone.
        device.open_clips.push_back(true);
    }
}

void device_fill_shade(fz_context*, fz_device* dev, fz_shade*, fz_matrix, float, fz_color_params) {
    device_warning(state_of(dev), "Unsupported function: fill_shade");
}

int device_begin_tile(fz_context*, fz_device* dev, fz_rect, fz_rect, float, float, fz_matrix, int) {
    device_warning(state_of(dev), "Unsupported function: begin_tile");
    // 0 tells the library that no cached tile is available, so it goes on to send the cell's
    // content through the ordinary callbacks.
    return 0;
}

void device_end_tile(fz_context*, fz_device* dev) { device_warning(state_of(dev), "Unsupported function: end_tile"); }

void announce_layer(CaptureDevice& device, std::uint64_t id, std::uint64_t parent, std::uint64_t key,
                    const char* name) {
    std::string text = base::to_lossy_utf8(name);
    // The leading 0 marks the name as it came; it becomes 1 below when the reordered form is used.
    document::DisplayText display{0, text};
    if (auto reordered = document::reorder_bidi_text(text, false)) {
        display = {1, std::move(*reordered)};
    }
    const auto found = device.layer_defaults.find(key);
    // A layer without a default entry counts as visible.
    const bool visible = found == device.layer_defaults.end() || found->second;
    if (device.sender) {
        device.sender->send(document::loader::Layer{std::move(display), id, parent, visible});
    }
}

void device_begin_layer(fz_context*, fz_device* dev, std::uint64_t key, const char* name) {
    CaptureDevice& device = state_of(dev);
    if (device.mode != 0) return;  // annotation runs ignore layers
    // The parent is the innermost open layer, or 0 at the top level. It has to be read before this
    // layer is pushed.
    const std::uint64_t parent = device.layer_stack.empty() ? 0 : device.layer_stack.back();
    // A key met before keeps its id, and layer_ids is not cleared between runs. A layer that
    // recurs on later pages is therefore announced once, with the parent it had at first sight.
    auto [entry, inserted] = device.layer_ids.try_emplace(key, device.last_layer_id + 1);
    if (inserted) {
        device.last_layer_id = entry->second;
        announce_layer(device, entry->second, parent, key, name);
    }
    const std::uint64_t id = entry->second;
    device.layer_stack.push_back(id);
    // Reopening the layer that is already current needs no command, though it was pushed above so
    // that its end finds a match.
    if (id != device.recorder.state.layer) record_layer_change(device, id);
    check_capacity(device);
}

void device_end_layer(fz_context*, fz_device* dev) {
    CaptureDevice& device = state_of(dev);
    if (device.mode != 0) return;
    if (!device.layer_stack.empty()) device.layer_stack.pop_back();
    // Drawing returns to the enclosing layer: closing 5 inside 2 makes 2 current again, and
    // closing 2 gives 0, no layer.
    const std::uint64_t layer = device.layer_stack.empty() ? 0 : device.layer_stack.back();
    if (layer != device.recorder.state.layer) record_layer_change(device, layer);
    check_capacity(device);
}

// Nothing is written here: the last batch goes out through end_run, so a run has to be ended
// before the device is closed.
void device_close(fz_context*, fz_device*) {}

void drop_capture_device(fz_context*, fz_device* dev) {
    auto* shell = reinterpret_cast<DeviceShell*>(dev);
    // Only the state is freed here, as it was made with new; the library frees the shell's own
    // memory after this callback returns.
    delete shell->state;
    shell->state = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Device shell

CaptureDevice::CaptureDevice(CaptureSetup setup)
    : settings(setup.settings),
      abort(std::move(setup.abort)),
      sender(std::move(setup.sender)),
      document(std::move(setup.document)),
      recorder(std::move(setup.load), std::move(setup.progress), setup.page_count, std::move(setup.spawn)) {
    for (const mupdf::LayerDefault& layer : setup.layer_defaults) {
        layer_defaults.emplace(layer.key, layer.visible);
    }
}

CaptureDevice::~CaptureDevice() {
    // Releases the device's own reference from take_text; references held by commands are separate
    // from it.
    release_text(last_text);
    fz_context* ctx = mupdf::thread_context();
    for (auto& entry : color_converters) {
        drop_converter(ctx, entry);
    }
}

fz_device* create_capture_device(CaptureSetup setup) {
    ErrorRecord* error = nullptr;
    fz_device* device = guarded_device_new(mupdf::thread_context(), sizeof(DeviceShell), &error);
    // Creation failure is reported through the record and ends in a panic, so callers need not
    // test the returned device for null.
    if (error) {
        const mupdf::MuPdfError failure = mupdf::error_from_record(error);
        QX_PANIC("Failed to create the capture device: {}", failure.message);
    }
    device->flags |= FZ_DEVFLAG_EVERY_PATTERN_CELL;
    device->close_device = device_close;
    device->drop_device = drop_capture_device;
    device->fill_path = device_fill_path;
    device->stroke_path = device_stroke_path;
    device->clip_path = device_clip_path;
    device->clip_stroke_path = device_clip_stroke_path;
    device->fill_text = device_fill_text;
    device->stroke_text = device_stroke_text;
    device->clip_text = device_clip_text;
    device->clip_stroke_text = device_clip_stroke_text;
    device->ignore_text = device_ignore_text;
    device->fill_shade = device_fill_shade;
    device->fill_image = device_fill_image;
    device->fill_image_mask = device_fill_image_mask;
    device->clip_image_mask = device_clip_image_mask;
    device->pop_clip = device_pop_clip;
    device->begin_mask = device_begin_mask;
    device->end_mask = device_end_mask;
    device->begin_group = device_begin_group;
    device->end_group = device_end_group;
    device->begin_tile = device_begin_tile;
    device->end_tile = device_end_tile;
    device->begin_layer = device_begin_layer;
    device->end_layer = device_end_layer;
    // Must be set before the library makes its first call, because the callbacks follow this
    // pointer without checking it.
    reinterpret_cast<DeviceShell*>(device)->state = new CaptureDevice(std::move(setup));
    return device;
}

CaptureDevice& capture_state(fz_device* device) { return state_of(device); }

// ---------------------------------------------------------------------------------------------
// Load job's calls

void aim_at_page(fz_device* dev, std::uint64_t page_index, const fz_rect& page_rect) {
    CaptureDevice& device = state_of(dev);
    device.annotation_id = 0;
    device.page_rect = page_rect;
    // The recorder moves to the new page before aim restarts its run; device_warning also takes
    // its page number from the recorder.
    begin_page(device.recorder, page_index, 0);
    aim(device, 0, 0);
}

void aim_at_annotation(fz_device* dev, std::uint64_t annotation_key) {
    CaptureDevice& device = state_of(dev);
    // Page index and page rectangle stay those of the last aim_at_page, so the annotation's own
    // page must have been aimed at first.
    device.annotation_id = annotation_key;
    // The annotation key takes the place of a layer for the whole run, which is why the layer
    // callbacks do nothing in mode 1.
    aim(device, 1, annotation_key);
}

void end_run(fz_device* dev) {
    CaptureDevice& device = state_of(dev);
    // Each call closes a recorded group or forgets a skipped one; groups are recorded in mode
    // Full only.
    while (!device.recorder.state.group_stack.empty() && mode_of(device) == TransparencyMode::Full) {
        end_group_command(device);
    }
    // The flush follows the group ends, so that the last batch contains them.
    flush_capture_batch(device.recorder);
    const int flags = dev->flags;
    if (flags & FZ_DEVFLAG_PATTERN_CELLS_CUT) {
        device_warning(device, fmt::format("A tiling pattern needed more than {} cells; only the first were drawn",
                                           FZ_MAX_PATTERN_CELLS));
    }
    if (flags & FZ_DEVFLAG_PATTERN_STEP_INVALID) {
        device_warning(device, "A tiling pattern with a zero or non-finite step was drawn once");
    }
    // The library's flags outlive a run, so they are cleared to keep the next run from repeating
    // these warnings.
    dev->flags = flags & ~(FZ_DEVFLAG_PATTERN_CELLS_CUT | FZ_DEVFLAG_PATTERN_STEP_INVALID);
}

std::uint64_t jobs_spawned(fz_device* device) { return state_of(device).recorder.state.batch_index; }

// ---------------------------------------------------------------------------------------------
// Colours

std::optional<float> geometry_alpha(TransparencyMode mode, float alpha) {
    constexpr float T = 0.03F;
    // In these modes geometry is either opaque or absent: 0.02 is dropped and 0.5 becomes 1.0. In
    // the others 0.02 is kept as it is and only an alpha of exactly 0 is dropped.
    if (mode == TransparencyMode::Off || mode == TransparencyMode::ImagesOnly) {
        if (alpha < T) return std::nullopt;
        return 1.0F;
    }
    if (alpha == 0.0F) return std::nullopt;
    return alpha;
}

// The counterpart of geometry_alpha, with GeometryOnly in the place of ImagesOnly as the mode that
// flattens alpha. In ImagesOnly an image at 0.5 thus keeps 0.5 while a path at 0.5 is drawn at
// 1.0.
std::optional<float> image_alpha(TransparencyMode mode, float alpha) {
    constexpr float T = 0.03F;
    if (mode == TransparencyMode::Off || mode == TransparencyMode::GeometryOnly) {
        if (alpha < T) return std::nullopt;
        return 1.0F;
    }
    if (alpha == 0.0F) return std::nullopt;
    return alpha;
}

// Gives RGB plus the alpha passed in, except when no converter can be made. Nothing is clamped
// here; color_byte does that for image masks.
std::array<float, 4> convert_color(CaptureDevice& device, fz_colorspace* colorspace, const float* components,
                                   float alpha, fz_color_params params) {
    if (!colorspace) {
        device_warning(device, "Colorspace was `None`, setting color to black");
        return {0.0F, 0.0F, 0.0F, alpha};
    }
    fz_context* ctx = mupdf::thread_context();
    const enum fz_colorspace_type type = fz_colorspace_type(ctx, colorspace);
    QX_ASSERT(type >= FZ_COLORSPACE_NONE && type <= FZ_COLORSPACE_SEPARATION, "Unknown colorspace type {}",
              static_cast<int>(type));
    // RGB components are passed through unchanged, with no converter made or cached; the assertion
    // guards the three reads below.
    if (type == FZ_COLORSPACE_RGB) {
        QX_ASSERT(fz_colorspace_n(ctx, colorspace) >= 3, "An RGB colour with {} components",
                  fz_colorspace_n(ctx, colorspace));
        return {components[0], components[1], components[2], alpha};
    }
    auto found = device.color_converters.find(colorspace);
    if (found == device.color_converters.end()) {
        fz_color_converter converter{};
        ErrorRecord* error = nullptr;
        guarded_color_convert(&converter, ctx, colorspace, fz_device_rgb(ctx), params, &error);
        if (error) {
            mupdf::error_from_record(error);
            // The fallback is fully opaque whatever alpha was asked for. Nothing is cached, so the
            // next use of this colorspace tries again.
            return {CONVERSION_FALLBACK[0], CONVERSION_FALLBACK[1], CONVERSION_FALLBACK[2], 1.0F};
        }
        // Evicting before inserting keeps the cache within its limit. The entry dropped is
        // whichever comes first in the map, not the least recently used; if needed again, it is
        // rebuilt. This comes after the error test, so a failed creation evicts nothing.
        if (device.color_converters.size() >= MAX_COLOR_CONVERTERS) {
            auto evicted = device.color_converters.begin();
            drop_converter(ctx, *evicted);
            device.color_converters.erase(evicted);
        }
        // The cache keeps its colorspace alive, so that its address names no other while cached.
        found = device.color_converters.emplace(fz_keep_colorspace(ctx, colorspace), converter).first;
    }
    std::array<float, 3> out = CONVERSION_FALLBACK;
    found->second.convert(ctx, &found->second, components, out.data());
    return {out[0], out[1], out[2], alpha};
}

void set_color(CaptureDevice& device, fz_colorspace* colorspace, const float* components, float alpha,
               fz_color_params params) {
    const std::array<float, 4> rgba = convert_color(device, colorspace, components, alpha, params);
    BatchState& state = device.recorder.state;
    // The comparison uses converted values, so the same colour reached through another colorspace
    // records nothing.
    if (rgba == state.color) return;
    state.color = rgba;
    CaptureBatch& batch = device.recorder.batch;
    // An empty batch takes the colour as its starting colour, and its starting depth is updated
    // along with it, so no command is needed.
    if (batch.commands.empty()) {
        state.depth_order += 1;
        batch.color = rgba;
        batch.depth_order = state.depth_order;
    } else if (auto* last = std::get_if<command::SetColor>(&batch.commands.back())) {
        // No depth step here: the SetColor being overwritten already took one. Red then blue with
        // nothing drawn between leaves a single SetColor blue and one step.
        last->color = rgba;
    } else {
        state.depth_order += 1;
        batch.commands.emplace_back(command::SetColor{rgba});
    }
}

// Serves both the library's end_group and the groups end_run finds still open. Ends without any
// matching group change nothing.
void end_group_command(CaptureDevice& device) {
    if (mode_of(device) == TransparencyMode::Full) {
        BatchState& state = device.recorder.state;
        // A skipped group is the innermost open one exactly when the depth noted at its begin
        // equals the current depth; otherwise the end belongs to the top of group_stack.
        if (!device.skipped_groups.empty() && device.skipped_groups.back() == state.group_stack.size()) {
            device.skipped_groups.pop_back();
        } else if (!state.group_stack.empty()) {
            state.group_stack.pop_back();
            state.depth_order += 1;
            state.command_index += 1;
            CaptureBatch& batch = device.recorder.batch;
            if (!batch.commands.empty() && std::holds_alternative<command::BeginGroup>(batch.commands.back())) {
                batch.commands.pop_back();  // an empty group vanishes; the counters keep their advance
            } else {
                batch.commands.emplace_back(command::EndGroup{});
            }
        }
    }
    check_capacity(device);
}

void device_warning(const CaptureDevice& device, std::string_view message) {
    device_log()->warn("<p.{}> {}", device.recorder.page_index, message);
}

}  // namespace qx::core::capture
