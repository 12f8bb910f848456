#pragma once
// The recorded form of what the library draws: the group word, ClipEntry and CaptureCommand.
// Commands and clip entries hold counted references to library objects (paths, texts, stroke
// states, images), taken on the loader's thread and released on any thread through the calling
// thread's context. A reference is released once, by drop_clip_entry or drop_capture_command;
// the records themselves are plain values, so copying one does not take a reference.

#include "qx_tess/path_sampler.hpp"

#include <mupdf/fitz.h>

#include <array>
#include <cstdint>
#include <variant>

namespace qx::core::capture {

// Six values a..f: (x, y) maps to (x·a + y·c + e, x·b + y·d + f).
using Matrix = tess::Matrix;

// A transparency group in one word: alpha's f32 bits in 0-31, blend mode (the library's numbering)
// in 32-39, isolated in 40-47, knockout in 48-55, 0 in 56-63.
struct GroupWord {
    float alpha = 1.0F;
    std::uint8_t blend_mode = 0;
    std::uint8_t isolated = 0;
    std::uint8_t knockout = 0;
};
std::uint64_t pack_group_word(const GroupWord& group);
GroupWord unpack_group_word(std::uint64_t word);

// The kind byte of a clip entry. A kind byte of 1 is read as stroked text too.
enum class ClipKind : std::uint8_t { StrokeText = 0, Path = 2, StrokePath = 3, Text = 4, ImageMask = 6, None = 7 };

// One clip the library pushed. Which reference fields are set depends on the kind: StrokeText
// text and stroke, Path path (the library path itself) and even_odd, StrokePath path and stroke,
// Text text, ImageMask image; None names nothing (an empty slot, never stored in a list).
struct ClipEntry {
    Matrix matrix{};
    const fz_path* path = nullptr;
    const fz_text* text = nullptr;
    fz_image* image = nullptr;
    const fz_stroke_state* stroke = nullptr;
    std::uint8_t even_odd = 0;  // 1 for the even-odd rule, 0 for nonzero
    ClipKind kind = ClipKind::None;
};

// A copy with a new reference on each object the entry names.
ClipEntry clone_clip_entry(const ClipEntry& entry);
// Releases the entry's references and leaves it of kind None.
void drop_clip_entry(ClipEntry& entry);

namespace command {
struct SetColor {
    std::array<float, 4> color{};  // R, G, B, A; an alpha of 255.0 and anything above 1 is opaque
};
struct SetLayer {
    std::uint64_t layer = 0;  // 0 is no layer
};
struct BeginGroup {
    std::uint64_t group = 0;  // the group word
};
struct EndGroup {};
struct PushClip {
    ClipEntry entry;
};
struct PopClip {};
struct FillPath {
    Matrix matrix{};
    std::uint64_t path_offset = 0;  // first word of the packed path in the batch's path words
    std::uint8_t even_odd = 0;
};
struct StrokePath {
    Matrix matrix{};
    std::uint64_t path_offset = 0;
    const fz_stroke_state* stroke = nullptr;
};
struct FillText {
    Matrix matrix{};
    const fz_text* text = nullptr;
    std::uint8_t new_text = 0;  // 1 when the text object differs from the previous text command's
};
struct StrokeText {
    Matrix matrix{};
    const fz_text* text = nullptr;
    const fz_stroke_state* stroke = nullptr;
    std::uint8_t new_text = 0;
};
struct IgnoreText {
    Matrix matrix{};
    const fz_text* text = nullptr;
};
struct Image {
    Matrix matrix{};
    fz_image* image = nullptr;
    float alpha = 1.0F;
    std::array<std::uint8_t, 3> color{255, 255, 255};  // white for images, the fill colour for masks
    std::uint8_t is_mask = 0;
    // Rendering intent in bits 0-1, black-point compensation 2, overprint 3, overprint mode 4;
    // 0 for image masks.
    std::uint8_t color_params = 0;
};
}  // namespace command

// A fixed-size record whose alternative index is the command kind, 0 SetColor ... 11 Image.
using CaptureCommand =
    std::variant<command::SetColor, command::SetLayer, command::BeginGroup, command::EndGroup, command::PushClip,
                 command::PopClip, command::FillPath, command::StrokePath, command::FillText, command::StrokeText,
                 command::IgnoreText, command::Image>;

inline std::uint32_t command_kind(const CaptureCommand& command) {
    return static_cast<std::uint32_t>(command.index());
}

// Releases what the command holds (its clip entry, stroke state, text or image); the other kinds
// hold nothing. The command keeps its kind with its references cleared.
void drop_capture_command(CaptureCommand& command);

}  // namespace qx::core::capture
