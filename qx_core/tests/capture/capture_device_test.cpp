// The capture device's callbacks, called through the library's device calls on objects made here.
#include "capture/capture_device.hpp"

#include "capture_device_support.hpp"
#include "library_objects.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

namespace qx::core::capture {
namespace {

using testing::Capture;
using testing::LibraryObjects;

// Three components each, to match the device RGB colorspace that fill uses by default.
constexpr float RED[3] = {1.0F, 0.0F, 0.0F};
constexpr float GREEN[3] = {0.0F, 1.0F, 0.0F};

fz_context* ctx() { return mupdf::thread_context(); }

// Draws the shared path through the library's device call, so the capture device's own callback
// does the recording. Passing a null colorspace selects the case without a colour, where the color
// argument has no effect on what is recorded.
void fill(Capture& capture, const LibraryObjects& objects, const float* color = RED, float alpha = 1.0F,
          fz_colorspace* colorspace = fz_device_rgb(mupdf::thread_context())) {
    fz_fill_path(ctx(), capture.device, objects.path, 0, fz_identity, colorspace, color, alpha,
                 fz_default_color_params);
}

// NaN never equals itself, so a plain comparison of the optionals would reject a NaN that was
// recorded as expected. Two missing values count as equal, a missing and a present one do not.
bool same_alpha(std::optional<float> got, std::optional<float> want) {
    if (got.has_value() != want.has_value()) return false;
    if (!got) return true;
    return std::isnan(*want) ? std::isnan(*got) : *got == *want;
}

TEST(CaptureDevice, AlphaRuleOfEachTransparencyMode) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::optional<float> none;
    using M = TransparencyMode;
    // Where a mode ignores transparency for a kind of drawing, 0.02 drops the drawing and 0.5
    // becomes 1.0; where it honours it, both are kept unchanged. Zero records nothing in all five
    // modes. NaN is always recorded in the modes tried with it, as 1.0 or as NaN.
    const struct {
        M mode;
        float alpha;
        std::optional<float> geometry;  // the recorded alpha, none when nothing is recorded
        std::optional<float> image;
    } cases[] = {
        {M::Off, 0.02F, none, none},           {M::Off, 0.5F, 1.0F, 1.0F},
        {M::Off, 0.0F, none, none},            {M::Off, nan, 1.0F, 1.0F},
        {M::ImagesOnly, 0.02F, none, 0.02F},   {M::ImagesOnly, 0.5F, 1.0F, 0.5F},
        {M::ImagesOnly, 0.0F, none, none},     {M::ImagesOnly, nan, 1.0F, nan},
        {M::GeometryOnly, 0.02F, 0.02F, none}, {M::GeometryOnly, 0.5F, 0.5F, 1.0F},
        {M::GeometryOnly, 0.0F, none, none},   {M::GeometryOnly, nan, nan, 1.0F},
        {M::ImagesAndGeometry, 0.02F, 0.02F, 0.02F}, {M::ImagesAndGeometry, 0.0F, none, none},
        {M::Full, 0.02F, 0.02F, 0.02F},        {M::Full, 0.5F, 0.5F, 0.5F},
        {M::Full, 0.0F, none, none},           {M::Full, nan, nan, nan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << " alpha " << c.alpha);
        LibraryObjects objects;
        {
            // The inner scope destroys the device and the collected batches before the references
            // are counted; until then recorded image commands still hold theirs.
            Capture capture(c.mode);
            aim_at_page(capture.device, 0, {0, 0, 10, 10});
            fill(capture, objects, RED, c.alpha);
            // Read after the fill because a new colour takes a depth order of its own, which must
            // not be counted with the images.
            const std::uint32_t depth_before_image = capture.state().recorder.state.depth_order;
            fz_fill_image(ctx(), capture.device, objects.image, fz_identity, c.alpha, fz_default_color_params);
            fz_fill_image_mask(ctx(), capture.device, objects.image, fz_identity, fz_device_rgb(ctx()), GREEN,
                               c.alpha, fz_default_color_params);
            const std::uint32_t depth_after = capture.state().recorder.state.depth_order;
            // The support object sees only batches that were handed over, and these few commands
            // do not fill one. Without the end of the run, commands() would be empty.
            end_run(capture.device);

            std::optional<float> geometry;
            std::vector<std::optional<float>> images;
            for (const CaptureCommand* command : capture.commands()) {
                // A FillPath command carries no alpha. The first colour of a batch goes into the
                // batch's starting colour, so the path's alpha is read there, while images carry
                // their own.
                if (std::holds_alternative<command::FillPath>(*command)) geometry = capture.batches[0].color[3];
                if (const auto* image = std::get_if<command::Image>(command)) images.push_back(image->alpha);
            }
            EXPECT_TRUE(same_alpha(geometry, c.geometry));
            // Two, because the plain image and the image mask must follow the same rule.
            ASSERT_EQ(images.size(), c.image ? 2U : 0U);
            for (const auto& alpha : images) EXPECT_TRUE(same_alpha(alpha, c.image));
            // Each image takes two depth orders.
            EXPECT_EQ(depth_after - depth_before_image, c.image ? 4U : 0U);
        }
        EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{0, 0, 0, 0}));
    }
}

TEST(CaptureDevice, FillWithoutColorspaceIsBlackWithItsAlphaAndNamesThePage) {
    LibraryObjects objects;
    core::testing::LogCapture log({CAPTURE_DEVICE_TARGET});
    // Four pages, so that page index 3 has an entry in the progress list; handing over a batch for
    // an index outside that list stops the program.
    Capture capture(TransparencyMode::Full, {}, 4);
    aim_at_page(capture.device, 3, {0, 0, 10, 10});
    fill(capture, objects, RED, 0.5F, nullptr);
    fill(capture, objects, RED, 1.0F, nullptr);
    end_run(capture.device);
    // Both fills are black, but their alphas differ, 0.5 and 1.0, and that alone calls for a
    // SetColor between them.
    ASSERT_EQ(capture.kinds(), (std::vector<std::uint32_t>{6, 0, 6}));
    EXPECT_EQ(capture.batches[0].color, (std::array<float, 4>{0, 0, 0, 0.5F}));
    EXPECT_EQ(std::get<command::SetColor>(*capture.commands()[1]).color, (std::array<float, 4>{0, 0, 0, 1.0F}));
    // One line per fill: the message is repeated for the same page.
    ASSERT_EQ(log.lines().size(), 2U);
    for (const std::string& line : log.lines()) {
        EXPECT_NE(line.find("<p.3> Colorspace was `None`, setting color to black"), std::string::npos) << line;
    }
}

TEST(CaptureDevice, ColoursCoalesceIntoOneSetColor) {
    LibraryObjects objects;
    Capture capture(TransparencyMode::Full);
    aim_at_page(capture.device, 0, {0, 0, 10, 10});
    fill(capture, objects, RED);  // the first colour goes into the batch's start
    fill(capture, objects, RED);
    const float gray[1] = {0.5F};
    // No drawing comes between the gray and the green, so the gray is overwritten before anything
    // uses it and leaves no command.
    set_color(capture.state(), fz_device_gray(ctx()), gray, 1.0F, fz_default_color_params);
    set_color(capture.state(), fz_device_rgb(ctx()), GREEN, 1.0F, fz_default_color_params);
    fill(capture, objects, GREEN);
    end_run(capture.device);

    ASSERT_EQ(capture.kinds(), (std::vector<std::uint32_t>{6, 6, 0, 6}));
    EXPECT_EQ(capture.batches[0].color, (std::array<float, 4>{1, 0, 0, 1}));
    // The depth order starts at 1 and red raises it to 2. The second red changes nothing, and gray
    // and green together raise it by one more, to the 3 checked below.
    EXPECT_EQ(capture.batches[0].depth_order, 2U);
    EXPECT_EQ(std::get<command::SetColor>(*capture.commands()[2]).color, (std::array<float, 4>{0, 1, 0, 1}));
    EXPECT_EQ(capture.state().recorder.state.depth_order, 3U);
    // Three fills give 3: SetColor takes no command index.
    EXPECT_EQ(capture.state().recorder.state.command_index, 3U);
    // A gray converted through the library's converter.
    const auto converted = convert_color(capture.state(), fz_device_gray(ctx()), gray, 0.25F, fz_default_color_params);
    EXPECT_NEAR(converted[0], 0.5F, 1e-3F);
    EXPECT_NEAR(converted[2], 0.5F, 1e-3F);
    // The alpha is passed through as given and takes no part in the colour conversion.
    EXPECT_EQ(converted[3], 0.25F);
}

TEST(CaptureDevice, ConvertersAreCachedSixteenAtMostAndKeepTheirColorspaces) {
    std::vector<fz_colorspace*> spaces;
    // Twenty spaces are more than the cache may hold, so the limit is really reached.
    for (int i = 0; i < 20; ++i) {
        // The library takes the lookup table: it frees it with the colorspace.
        auto* lookup = static_cast<unsigned char*>(fz_malloc(ctx(), 6));
        // Two RGB entries of three bytes. Entry 0 is different for each space, and entry 1 is pure
        // green.
        const unsigned char table[6] = {static_cast<unsigned char>(i), 0, 0, 0, 255, 0};
        std::copy(std::begin(table), std::end(table), lookup);
        spaces.push_back(fz_new_indexed_colorspace(ctx(), fz_device_rgb(ctx()), 1, lookup));
    }
    {
        Capture capture(TransparencyMode::Full);
        aim_at_page(capture.device, 0, {0, 0, 10, 10});
        // Index 1 selects the green entry, so every space must give red 0 and green 1, including
        // those converted once the cache has reached its limit.
        const float index[1] = {1.0F};
        for (fz_colorspace* space : spaces) {
            const auto rgba = convert_color(capture.state(), space, index, 1.0F, fz_default_color_params);
            EXPECT_NEAR(rgba[1], 1.0F, 1e-3F);
            EXPECT_EQ(rgba[0], 0.0F);
        }
        EXPECT_EQ(capture.state().color_converters.size(), MAX_COLOR_CONVERTERS);
    }
    // The device is gone by now, so a count of 1 is the creator's own reference. A higher count
    // would mean that a converter had not let go of its colorspace.
    for (fz_colorspace* space : spaces) {
        EXPECT_EQ(space->key_storable.storable.refs, 1);
        fz_drop_colorspace(ctx(), space);
    }
}

TEST(CaptureDevice, GroupsAreKeptOnlyWhenTheyCanChangeThePicture) {
    const struct {
        const char* name;
        TransparencyMode mode;
        float alpha;
        int blend_mode;
        int isolated;
        int knockout;
        bool content;
        std::vector<std::uint32_t> kinds;
        std::uint32_t counters_advance;  // of command_index and of depth_order, besides the content's
    } cases[] = {
        {"neutral", TransparencyMode::Full, 1.0F, FZ_BLEND_NORMAL, 0, 0, true, {6}, 0},
        {"translucent", TransparencyMode::Full, 0.9F, FZ_BLEND_NORMAL, 0, 0, true, {2, 6, 3}, 2},
        {"multiply", TransparencyMode::Full, 1.0F, FZ_BLEND_MULTIPLY, 0, 0, true, {2, 6, 3}, 2},
        {"isolated", TransparencyMode::Full, 1.0F, FZ_BLEND_NORMAL, 1, 0, true, {2, 6, 3}, 2},
        {"knockout under a plain parent", TransparencyMode::Full, 1.0F, FZ_BLEND_NORMAL, 0, 1, true, {2, 6, 3}, 2},
        {"empty", TransparencyMode::Full, 0.9F, FZ_BLEND_NORMAL, 0, 0, false, {}, 2},
        {"outside mode Full", TransparencyMode::ImagesAndGeometry, 0.9F, FZ_BLEND_MULTIPLY, 1, 1, true, {6}, 0},
    };
    // In the expected kinds, 2 and 3 are the begin and end of a group and 6 is the fill. The empty
    // group shows that a begin can be taken back: no command is left, yet both counters have still
    // moved by 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryObjects objects;
        Capture capture(c.mode);
        aim_at_page(capture.device, 0, {0, 0, 10, 10});
        fill(capture, objects);  // the colour is in place before the group
        // A reference, not a copy, so that the differences below read the counters as they stand
        // after the group has ended.
        const BatchState& state = capture.state().recorder.state;
        const std::uint32_t commands = state.command_index;
        const std::uint32_t depth = state.depth_order;
        fz_begin_group(ctx(), capture.device, fz_empty_rect, nullptr, c.isolated, c.knockout, c.blend_mode, c.alpha);
        if (c.content) fill(capture, objects);
        fz_end_group(ctx(), capture.device);
        // A kept group takes one command index and one depth order at each end. With its fill, the
        // translucent group advances the index by 3 but the depth by only 2, since a fill in an
        // unchanged colour takes no depth order.
        EXPECT_EQ(state.command_index - commands, c.counters_advance + (c.content ? 1 : 0));
        EXPECT_EQ(state.depth_order - depth, c.counters_advance);
        EXPECT_TRUE(state.group_stack.empty());
        end_run(capture.device);
        std::vector<std::uint32_t> kinds = capture.kinds();
        // Removes the fill made before the group, so that only what the group left behind is
        // compared.
        kinds.erase(kinds.begin());
        EXPECT_EQ(kinds, c.kinds);
    }
}

TEST(CaptureDevice, GroupsLeftOpenAreClosedAtTheEndOfTheRun) {
    LibraryObjects objects;
    Capture capture(TransparencyMode::Full);
    aim_at_page(capture.device, 0, {0, 0, 10, 10});
    // None of the three groups is ended here; end_run has to supply the missing ends.
    fz_begin_group(ctx(), capture.device, fz_empty_rect, nullptr, 1, 0, FZ_BLEND_NORMAL, 1.0F);
    fz_begin_group(ctx(), capture.device, fz_empty_rect, nullptr, 0, 0, FZ_BLEND_NORMAL, 1.0F);  // neutral
    fz_begin_group(ctx(), capture.device, fz_empty_rect, nullptr, 0, 0, FZ_BLEND_SCREEN, 1.0F);
    fill(capture, objects);
    end_run(capture.device);
    // The isolated and the screen group are recorded and the neutral one is not, which gives two
    // begins and two ends. The SetColor appears because the fill is no longer the batch's first
    // command.
    EXPECT_EQ(capture.kinds(), (std::vector<std::uint32_t>{2, 2, 0, 6, 3, 3}));
    // Command 1 being the screen group shows that the neutral group between the two left no trace.
    // Its entry among the skipped groups must be cleared as well, as the last check asks.
    EXPECT_EQ(unpack_group_word(std::get<command::BeginGroup>(*capture.commands()[1]).group).blend_mode,
              FZ_BLEND_SCREEN);
    EXPECT_TRUE(capture.state().skipped_groups.empty());
}

TEST(CaptureDevice, ClipsCancelAndStartBatches) {
    LibraryObjects objects;
    {
        Capture capture(TransparencyMode::Full);
        aim_at_page(capture.device, 0, {0, 0, 10, 10});
        // No command has been recorded yet, so this clip joins the batch's initial clips and does
        // not become a PushClip.
        fz_clip_path(ctx(), capture.device, objects.path, 1, fz_identity, fz_infinite_rect);
        fz_clip_text(ctx(), capture.device, objects.text, fz_identity, fz_infinite_rect);
        fz_pop_clip(ctx(), capture.device);  // before any command: the last initial clip goes
        fill(capture, objects);
        fz_clip_stroke_path(ctx(), capture.device, objects.path, objects.stroke, fz_identity, fz_infinite_rect);
        fz_pop_clip(ctx(), capture.device);  // right after its push: both vanish
        // A fill separates this push from its pop, so here both must be recorded.
        fz_clip_image_mask(ctx(), capture.device, objects.image, fz_identity, fz_infinite_rect);
        fill(capture, objects);
        fz_pop_clip(ctx(), capture.device);
        fz_pop_clip(ctx(), capture.device);
        // Unbalanced (the library's own calls refuse it): still recorded, no stack changed.
        capture.device->pop_clip(ctx(), capture.device);
        end_run(capture.device);

        ASSERT_EQ(capture.batches.size(), 1U);
        const CaptureBatch& batch = capture.batches[0];
        ASSERT_EQ(batch.initial_clips.size(), 1U);
        EXPECT_EQ(batch.initial_clips[0].kind, ClipKind::Path);
        EXPECT_EQ(batch.initial_clips[0].even_odd, 1);
        // In order: fill, push of the image mask, fill, pop of the mask, pop of the initial path
        // clip, and the unbalanced pop. The text clip and the stroked path clip appear nowhere.
        EXPECT_EQ(capture.kinds(), (std::vector<std::uint32_t>{6, 4, 6, 5, 5, 5}));
        // The clip stack is empty although the batch still lists the path clip: initial clips
        // describe the state at the batch's start, and a later pop does not remove them.
        EXPECT_TRUE(capture.state().recorder.state.clip_stack.empty());
    }
    EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(CaptureDevice, SoftMaskContentIsNotDrawnButItsClipsAre) {
    // The callbacks directly: the library's own calls check the nesting this test breaks.
    LibraryObjects objects;
    core::testing::LogCapture log({CAPTURE_DEVICE_TARGET});
    Capture capture(TransparencyMode::Full);
    fz_device* dev = capture.device;
    aim_at_page(dev, 0, {0, 0, 10, 10});
    fill(capture, objects);
    // From here the mask depth is above 0, and fills are not recorded until it returns to 0.
    dev->begin_mask(ctx(), dev, fz_infinite_rect, 1, nullptr, nullptr, fz_default_color_params);
    fill(capture, objects);
    // Unlike the fills around it, this clip is recorded inside the mask, so it needs a recorded
    // pop later on.
    dev->clip_path(ctx(), dev, objects.path, 0, fz_identity, fz_infinite_rect);
    dev->begin_mask(ctx(), dev, fz_infinite_rect, 1, nullptr, nullptr, fz_default_color_params);
    dev->fill_image(ctx(), dev, objects.image, fz_identity, 1.0F, fz_default_color_params);
    // Never ended in this test. Because it lies inside a mask it is not recorded, and end_run adds
    // no EndGroup for it either.
    dev->begin_group(ctx(), dev, fz_empty_rect, nullptr, 1, 0, FZ_BLEND_NORMAL, 0.5F);
    // Ending the inner mask only lowers the depth from 2 to 1, so the next fill is still inside
    // the outer mask and is dropped. The ended mask also counts as an open clip that a later pop
    // must close.
    dev->end_mask(ctx(), dev);
    fill(capture, objects);
    dev->pop_clip(ctx(), dev);  // the inner mask's clip
    dev->end_mask(ctx(), dev);
    dev->end_mask(ctx(), dev);  // at depth 0 it stays 0
    fill(capture, objects);
    dev->pop_clip(ctx(), dev);  // the outer mask's clip: the recorded clip stays
    fill(capture, objects);
    dev->pop_clip(ctx(), dev);  // the recorded clip
    end_run(dev);
    // The 6s are the fills before the mask, after it and after the outer mask's pop. Of the three
    // pops only the last gives a 5, because the other two close masks, which have no PushClip of
    // their own.
    EXPECT_EQ(capture.kinds(), (std::vector<std::uint32_t>{6, 4, 6, 6, 5}));
    EXPECT_EQ(capture.state().mask_depth, 0U);
    EXPECT_TRUE(capture.state().open_clips.empty());
    EXPECT_EQ(log.lines().size(), 5U);
}

TEST(CaptureDevice, TextCommandsKnowWhetherTheirTextIsNew) {
    LibraryObjects objects;
    // An empty text is enough: it only has to be a different object from objects.text.
    fz_text* other = fz_new_text(ctx());
    {
        Capture capture(TransparencyMode::Full);
        aim_at_page(capture.device, 0, {0, 0, 10, 10});
        const auto fill_text = [&](const fz_text* text) {
            fz_fill_text(ctx(), capture.device, text, fz_identity, fz_device_rgb(ctx()), RED, 1.0F,
                         fz_default_color_params);
        };
        fill_text(objects.text);
        fill_text(objects.text);
        fz_ignore_text(ctx(), capture.device, objects.text, fz_identity);  // the last text: nothing
        fz_ignore_text(ctx(), capture.device, other, fz_identity);
        fz_stroke_text(ctx(), capture.device, other, objects.stroke, fz_identity, fz_device_rgb(ctx()), RED, 1.0F,
                       fz_default_color_params);
        fill_text(objects.text);
        end_run(capture.device);

        std::vector<std::pair<std::uint32_t, int>> recorded;  // kind, new_text (-1 for IgnoreText)
        for (const CaptureCommand* command : capture.commands()) {
            std::visit(
                [&](const auto& c) {
                    using C = std::decay_t<decltype(c)>;
                    // Decided at compile time because only these two command types have a new_text
                    // member; with an ordinary if, the visitor would not compile for the others.
                    if constexpr (std::is_same_v<C, command::FillText> || std::is_same_v<C, command::StrokeText>) {
                        recorded.emplace_back(command_kind(*command), c.new_text);
                    } else {
                        recorded.emplace_back(command_kind(*command), -1);
                    }
                },
                *command);
        }
        // The first fill is new and the second repeats it. Ignoring the other text makes that the
        // last one, so stroking it gives 0, and returning to the first text gives 1 again even
        // though it was seen before.
        EXPECT_EQ(recorded, (std::vector<std::pair<std::uint32_t, int>>{{8, 1}, {8, 0}, {10, -1}, {9, 0}, {8, 1}}));
        EXPECT_EQ(capture.state().last_text, objects.text);
    }
    EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{0, 0, 0, 0}));
    // Checked after the device is gone and before the drop below, so the 1 is the reference this
    // test created.
    EXPECT_EQ(testing::refs(other), 1);
    fz_drop_text(ctx(), other);
}

TEST(CaptureDevice, LayersGetOneIdAndOneMessagePerLoad) {
    LibraryObjects objects;
    // Default visibility by the layer number that fz_begin_layer passes: 5 is visible and 6 is
    // hidden, which the layer messages must repeat.
    Capture capture(TransparencyMode::Full, {{5, true}, {6, false}});
    aim_at_page(capture.device, 0, {0, 0, 10, 10});
    fz_begin_layer(ctx(), capture.device, 5, "Roads");
    fill(capture, objects);
    fz_begin_layer(ctx(), capture.device, 6, "Labels");
    fill(capture, objects);
    fz_end_layer(ctx(), capture.device);
    fill(capture, objects);
    fz_end_layer(ctx(), capture.device);
    capture.device->end_layer(ctx(), capture.device);  // unbalanced: nothing changes
    fill(capture, objects);
    end_run(capture.device);
    aim_at_page(capture.device, 1, {0, 0, 10, 10});
    // The same layer on another page reuses id 1 and sends no second message. It is left open when
    // the run ends, and the annotation run below must not inherit it.
    fz_begin_layer(ctx(), capture.device, 5, "Roads");
    fill(capture, objects);
    end_run(capture.device);
    aim_at_annotation(capture.device, document::annotation_ref(0));
    fz_begin_layer(ctx(), capture.device, 7, "Ignored in annotations");
    fill(capture, objects);
    end_run(capture.device);

    // One value per fill: inside Roads, inside the nested Labels, back in Roads, outside all
    // layers, Roads on the second page, and the annotation's own reference in place of a layer id.
    EXPECT_EQ(testing::layers_of_drawings(capture.batches),
              (std::vector<std::uint64_t>{1, 2, 1, 0, 1, document::annotation_ref(0)}));
    // Reading the messages takes them out of the channel, so the result is kept and not asked for
    // twice.
    const auto layers = capture.layers();
    ASSERT_EQ(layers.size(), 2U);
    EXPECT_EQ(testing::layer_fields(layers[0]), std::tuple(document::DisplayText{0, "Roads"}, 1U, 0U, true));
    EXPECT_EQ(testing::layer_fields(layers[1]), std::tuple(document::DisplayText{0, "Labels"}, 2U, 1U, false));
    // Still 2: the layer begun inside the annotation used up no id.
    EXPECT_EQ(capture.state().last_layer_id, 2U);
}

TEST(CaptureDevice, AnnotationRunsDrawAboveThePageAndCountWithItsJobs) {
    LibraryObjects objects;
    Capture capture(TransparencyMode::Full);
    aim_at_page(capture.device, 1, {0, 0, 10, 10});
    fill(capture, objects);
    fz_clip_path(ctx(), capture.device, objects.path, 0, fz_identity, fz_infinite_rect);  // left open
    end_run(capture.device);
    // The annotation runs follow without a new aim_at_page, so they belong to page 1 and continue
    // its batch, command and depth counters.
    for (std::uint64_t annotation = 0; annotation < 2; ++annotation) {
        aim_at_annotation(capture.device, document::annotation_ref(annotation));
        EXPECT_EQ(capture.state().annotation_id, document::annotation_ref(annotation));
        fill(capture, objects, GREEN);
        end_run(capture.device);
    }
    // One batch at the end of each of the three runs. The same number must reach the page's
    // progress entry, so annotation jobs are counted there too.
    EXPECT_EQ(jobs_spawned(capture.device), 3U);
    EXPECT_EQ(capture.progress[1].tessellation_started.load(), 3U);
    ASSERT_EQ(capture.batches.size(), 3U);
    EXPECT_EQ(capture.pages_of_batches, (std::vector<std::uint64_t>{1, 1, 1}));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(capture.batches[i].batch_index, i);
        if (i > 0) {
            // The strict increase from run to run is what places each annotation above the page
            // and above the annotations before it.
            EXPECT_GT(capture.batches[i].depth_order, capture.batches[i - 1].depth_order);
            EXPECT_GT(capture.batches[i].command_index, capture.batches[i - 1].command_index);
            // The page's clip was never popped, so an empty list shows that an annotation run
            // starts without the clips its page left open.
            EXPECT_TRUE(capture.batches[i].initial_clips.empty());
            EXPECT_EQ(capture.batches[i].color[3], 1.0F);  // the run started from opaque-reading black
            // Batch 0 belongs to the page, so batch i comes from annotation i - 1.
            EXPECT_EQ(capture.batches[i].layer, document::annotation_ref(i - 1));
        }
    }
    // The next page starts its counters again.
    aim_at_page(capture.device, 0, {0, 0, 10, 10});
    EXPECT_EQ(jobs_spawned(capture.device), 0U);
    // Depth orders start at 1 on every page, not at 0 and not where the previous page stopped.
    EXPECT_EQ(capture.state().recorder.batch.depth_order, 1U);
}

}  // namespace
}  // namespace qx::core::capture
