/*
 * Packs group settings into one word and back, and counts references on the library objects that
 * clip entries and commands point to. An entry's kind decides which of its pointers are owned, so
 * clone_clip_entry and drop_clip_entry must agree for every kind: a pointer kept but not dropped
 * leaks, and one dropped but not kept is released too early. Pointers are cleared after their
 * release so that none is left dangling.
 */
#include "capture/capture_command.hpp"

#include "qx_mupdf/context.hpp"

#include <bit>

namespace qx::core::capture {

// Bits 0 to 31 hold the bit pattern of alpha, followed by one byte each for blend mode, isolated
// and knockout; the top byte stays 0. Alpha 1.0 with blend mode 2, isolated 1 and knockout 0 gives
// 0x000001023F800000. The fields are widened before shifting, since shifting a 32-bit value by 32
// or more is undefined.
std::uint64_t pack_group_word(const GroupWord& group) {
    return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(group.alpha)) |
           (static_cast<std::uint64_t>(group.blend_mode) << 32) | (static_cast<std::uint64_t>(group.isolated) << 40) |
           (static_cast<std::uint64_t>(group.knockout) << 48);
}

GroupWord unpack_group_word(std::uint64_t word) {
    // Each cast cuts off the bits above its field, so no masks are needed, and bit_cast restores
    // alpha exactly instead of converting the number.
    return GroupWord{
        .alpha = std::bit_cast<float>(static_cast<std::uint32_t>(word)),
        .blend_mode = static_cast<std::uint8_t>(word >> 32),
        .isolated = static_cast<std::uint8_t>(word >> 40),
        .knockout = static_cast<std::uint8_t>(word >> 48),
    };
}

namespace {

// Kinds 0 and 1 are both stroked text.
ClipKind normal_kind(ClipKind kind) {
    // Folding both values into one lets the switches below treat stroked text in a single case.
    return static_cast<std::uint8_t>(kind) == 1 ? ClipKind::StrokeText : kind;
}

void keep_text(fz_context* ctx, const fz_text* text) {
    shared_keep(ctx, const_cast<fz_text*>(text));  // the library's keep takes a mutable object
}
void keep_path(fz_context* ctx, const fz_path* path) { shared_keep(ctx, const_cast<fz_path*>(path)); }

}  // namespace

ClipEntry clone_clip_entry(const ClipEntry& entry) {
    fz_context* ctx = mupdf::thread_context();
    // This copies bare pointers without counting them; the switch then takes the references for
    // the kind. A new kind that owns objects needs a case both here and in drop_clip_entry.
    ClipEntry copy = entry;
    switch (normal_kind(entry.kind)) {
        case ClipKind::StrokeText:
            keep_text(ctx, entry.text);
            // The copy stores the pointer the keep returns instead of assuming it equals the one
            // passed in.
            copy.stroke = stroke_state_keep_atomic(ctx, entry.stroke);
            break;
        case ClipKind::Path:
            keep_path(ctx, entry.path);
            break;
        case ClipKind::StrokePath:
            keep_path(ctx, entry.path);
            copy.stroke = stroke_state_keep_atomic(ctx, entry.stroke);
            break;
        case ClipKind::Text:
            keep_text(ctx, entry.text);
            break;
        case ClipKind::ImageMask:
            fz_keep_image(ctx, entry.image);
            break;
        case ClipKind::None:
            break;
    }
    return copy;
}

void drop_clip_entry(ClipEntry& entry) {
    fz_context* ctx = mupdf::thread_context();
    switch (normal_kind(entry.kind)) {
        case ClipKind::StrokeText:
            text_drop_atomic(ctx, entry.text);
            stroke_state_drop_atomic(ctx, entry.stroke);
            break;
        case ClipKind::Path:
            path_drop_atomic(ctx, entry.path);
            break;
        case ClipKind::StrokePath:
            path_drop_atomic(ctx, entry.path);
            stroke_state_drop_atomic(ctx, entry.stroke);
            break;
        case ClipKind::Text:
            text_drop_atomic(ctx, entry.text);
            break;
        case ClipKind::ImageMask:
            fz_drop_image(ctx, entry.image);
            break;
        case ClipKind::None:
            break;
    }
    // Resets the kind along with the pointers, so the entry no longer names objects it has given
    // up.
    entry = ClipEntry{};
}

void drop_capture_command(CaptureCommand& command) {
    fz_context* ctx = mupdf::thread_context();
    std::visit(
        [ctx](auto& c) {
            using C = std::decay_t<decltype(c)>;
            // The command types have different members, so the choice must be made at compile
            // time: an ordinary if would not compile for a command without, say, a text member.
            // Types not listed fall through and release nothing.
            if constexpr (std::is_same_v<C, command::PushClip>) {
                drop_clip_entry(c.entry);
            } else if constexpr (std::is_same_v<C, command::StrokePath>) {
                // Just the stroke state is released, because the path itself lies packed in the
                // batch's path words and holds no reference.
                stroke_state_drop_atomic(ctx, c.stroke);
                c.stroke = nullptr;
            } else if constexpr (std::is_same_v<C, command::FillText> || std::is_same_v<C, command::IgnoreText>) {
                text_drop_atomic(ctx, c.text);
                c.text = nullptr;
            } else if constexpr (std::is_same_v<C, command::StrokeText>) {
                text_drop_atomic(ctx, c.text);
                stroke_state_drop_atomic(ctx, c.stroke);
                c.text = nullptr;
                c.stroke = nullptr;
            } else if constexpr (std::is_same_v<C, command::Image>) {
                fz_drop_image(ctx, c.image);
                c.image = nullptr;
            }
        },
        command);
}

}  // namespace qx::core::capture
