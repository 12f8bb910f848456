/*
 * Checks the packing of group attributes into one word and the ownership rules of clip entries and
 * capture commands. Clip entries are cloned from ones that only borrow their pointers, while
 * commands are built from references taken for them beforehand. In both cases extra_refs() must
 * return to zeros after the drop, so a missing or doubled release shows up as a wrong count for
 * the path, text, stroke or image.
 */
#include "capture/capture_command.hpp"

#include "library_objects.hpp"
#include "qx_mupdf/context.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>

namespace qx::core::capture {
namespace {

using testing::LibraryObjects;

// The low 32 bits are the float's own bits, followed by one byte each for blend mode, isolated and
// knockout. For alpha 0.5, mode 3 and isolated 1, the low half is 0x3F000000 and the high half is
// 0x00000103.
TEST(GroupWord, PacksAlphaBlendModeIsolatedAndKnockoutIntoTheirBytes) {
    const struct {
        GroupWord group;
        std::uint64_t word;
    } cases[] = {
        {{0.5F, 3, 1, 0}, 0x0000'0103'3F00'0000ULL},   // Overlay, isolated
        {{1.0F, 15, 0, 1}, 0x0001'000F'3F80'0000ULL},  // Luminosity, knockout
        {{0.0F, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pack_group_word(c.group), c.word);
        const GroupWord back = unpack_group_word(c.word);
        EXPECT_EQ(back.alpha, c.group.alpha);
        EXPECT_EQ(back.blend_mode, c.group.blend_mode);
        EXPECT_EQ(back.isolated, c.group.isolated);
        EXPECT_EQ(back.knockout, c.group.knockout);
    }
}

// Every kind of clip takes one reference on each object it names when cloned and releases it when
// dropped; kind 1 is stroked text too.
TEST(ClipEntry, CloneAndDropKeepAndReleaseEachNamedObject) {
    LibraryObjects objects;
    const struct {
        const char* name;
        // The entries in this table borrow their pointers without taking a reference, so the only
        // thing that raises the counts is the clone made in the loop.
        ClipEntry entry;
        std::array<int, 4> extra;  // path, text, stroke, image
    } cases[] = {
        {"stroked text", {.text = objects.text, .stroke = objects.stroke, .kind = ClipKind::StrokeText}, {0, 1, 1, 0}},
        {"kind 1",
         {.text = objects.text, .stroke = objects.stroke, .kind = static_cast<ClipKind>(1)},
         {0, 1, 1, 0}},
        {"filled path", {.path = objects.path, .even_odd = 1, .kind = ClipKind::Path}, {1, 0, 0, 0}},
        {"stroked path", {.path = objects.path, .stroke = objects.stroke, .kind = ClipKind::StrokePath}, {1, 0, 1, 0}},
        {"text", {.text = objects.text, .kind = ClipKind::Text}, {0, 1, 0, 0}},
        {"image mask", {.image = objects.image, .kind = ClipKind::ImageMask}, {0, 0, 0, 1}},
        {"none", {}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ClipEntry clone = clone_clip_entry(c.entry);
        EXPECT_EQ(objects.extra_refs(), c.extra) << c.name;
        EXPECT_EQ(clone.even_odd, c.entry.even_odd) << c.name;
        // Besides releasing the objects, the drop sets the kind to None, the kind for which the
        // last row expects no references at all.
        drop_clip_entry(clone);
        EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{})) << c.name;
        EXPECT_EQ(clone.kind, ClipKind::None) << c.name;
    }
}

// Each command releases exactly the references it holds.
TEST(CaptureCommand, DropReleasesWhatTheCommandHolds) {
    LibraryObjects objects;
    fz_context* ctx = mupdf::thread_context();
    // Each of these helpers adds one reference per call and passes it on to the command being
    // built, which then has to release it. The casts add const because the commands hold these
    // pointers as const.
    const auto keep_path = [&] { return static_cast<const fz_path*>(fz_keep_path(ctx, objects.path)); };
    const auto keep_text = [&] { return static_cast<const fz_text*>(fz_keep_text(ctx, objects.text)); };
    const auto keep_stroke = [&] { return static_cast<const fz_stroke_state*>(fz_keep_stroke_state(ctx, objects.stroke)); };
    const auto keep_image = [&] { return fz_keep_image(ctx, objects.image); };

    const struct {
        const char* name;
        // The numbers matter to other tests too: layers_of_drawings in the device support counts a
        // command as a drawing when its kind is 6 or more.
        std::uint32_t kind;
        // A function, not a finished command, so that references are taken only when its row runs.
        // Commands stored in the table would hold theirs from the start and spoil the zero counts
        // of earlier rows.
        std::function<CaptureCommand()> make;  // takes the references the command holds
    } cases[] = {
        {"SetColor", 0, [] { return command::SetColor{{1, 0, 0, 1}}; }},
        {"PushClip", 4,
         [&] {
             // A clip command can hold two references at once, here path and stroke, and the drop
             // must release both through the nested entry.
             return command::PushClip{{.path = keep_path(), .stroke = keep_stroke(), .kind = ClipKind::StrokePath}};
         }},
        {"FillPath", 6, [] { return command::FillPath{.path_offset = 4, .even_odd = 1}; }},
        {"StrokePath", 7, [&] { return command::StrokePath{.stroke = keep_stroke()}; }},
        {"FillText", 8, [&] { return command::FillText{.text = keep_text(), .new_text = 1}; }},
        {"StrokeText", 9, [&] { return command::StrokeText{.text = keep_text(), .stroke = keep_stroke()}; }},
        {"IgnoreText", 10, [&] { return command::IgnoreText{.text = keep_text()}; }},
        {"Image", 11, [&] { return command::Image{.image = keep_image(), .is_mask = 1}; }},
    };
    for (const auto& c : cases) {
        CaptureCommand cmd = c.make();
        EXPECT_EQ(command_kind(cmd), c.kind) << c.name;
        drop_capture_command(cmd);
        EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{})) << c.name;
        // Unlike a clip entry, whose kind becomes None, a dropped command keeps its alternative,
        // so its kind can still be read.
        EXPECT_EQ(command_kind(cmd), c.kind) << c.name;
    }
}

}  // namespace
}  // namespace qx::core::capture
