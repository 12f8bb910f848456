// The loading overlay: the stage shown for a page's progress, the dots, the effect number against
// Python's integers, and what the frame draws over the central area while a document loads.

#include "ui/overlays/loading_overlay.hpp"

#include "../ui_harness.hpp"
#include "ui/overlays/copy_menu.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace qx::core::ui {
namespace {

using namespace std::chrono_literals;

// Table rows name just the counts that matter to them; the defaults leave the rest at zero and
// false, as for a page on which nothing has started.
struct Counts {
    std::uint64_t started = 0, done = 0, post_done = 0, post_expected = 0;
    bool capture_finished = false, post_scheduled = false;
};

// Writes all six fields of the record, so a count that the caller leaves out becomes zero instead
// of keeping its old value. The record holds its two flags as numbers, hence the 1 or 0.
void set_progress(capture::PageProgress& p, const Counts& c) {
    p.tessellation_started = c.started;
    p.tessellation_done = c.done;
    p.post_done = c.post_done;
    p.post_expected = c.post_expected;
    p.capture_finished = c.capture_finished ? 1 : 0;
    p.post_scheduled = c.post_scheduled ? 1 : 0;
}

TEST(LoadingOverlay, StageTable) {
    struct Case {
        const char* name;
        Counts counts;
        char digit;
        std::uint64_t done, total;
        bool total_green;
    };
    // Stage 1 shows tessellation done of started, stage 2 shows post done of expected. Stage 2
    // needs both a finished capture and equal stage 1 counts: 5 of 5 without the flag stays in
    // stage 1, since more jobs may still start, and 3 of 5 with the flag stays there too. A total
    // turns green once it can grow no further, which capture_finished settles for stage 1 and
    // post_scheduled for stage 2.
    const Case cases[] = {
        {"nothing yet", {}, '1', 0, 0, false},
        {"stage 1 counts equal but not final", {.started = 5, .done = 5}, '1', 5, 5, false},
        {"stage 1 final, jobs running", {.started = 5, .done = 3, .capture_finished = true}, '1', 3, 5, true},
        {"stage 2, its count still growing",
         {.started = 5, .done = 5, .post_done = 1, .post_expected = 4, .capture_finished = true}, '2', 1, 4, false},
        {"stage 2 final", {.started = 5, .done = 5, .post_done = 2, .post_expected = 4, .capture_finished = true, .post_scheduled = true},
         '2', 2, 4, true},
    };
    for (const Case& c : cases) {
        capture::PageProgress progress;
        set_progress(progress, c.counts);
        const OverlayStage stage = overlay_stage(progress);
        EXPECT_EQ(stage.digit, c.digit) << c.name;
        // The stage digit is green in stage 2 alone, because that is the last of the two.
        EXPECT_EQ(stage.digit_green, c.digit == '2') << c.name;
        EXPECT_EQ(stage.done, c.done) << c.name;
        EXPECT_EQ(stage.total, c.total) << c.name;
        EXPECT_EQ(stage.total_green, c.total_green) << c.name;
    }
    // The block: nine runs in two lines whose labels line up in a monospace font.
    const OverlayBlock block = progress_block(OverlayStage{.digit = '2', .digit_green = true, .done = 12, .total = 340, .total_green = false});
    // Fatal checks, because the lines below index runs 0 to 3 and would read past the end of a
    // shorter line.
    ASSERT_EQ(block.first_line.size(), 4U);
    ASSERT_EQ(block.second_line.size(), 4U);
    // Padding makes the labels equally long: four spaces and "Stage: " are 11 characters, as is
    // "Processed: ", so both numbers begin in the same column.
    EXPECT_EQ(block.first_line[0].text.size(), block.second_line[0].text.size());
    std::string first, second;
    for (const OverlayRun& run : block.first_line) first += run.text;
    for (const OverlayRun& run : block.second_line) second += run.text;
    EXPECT_EQ(first, "    Stage: 2 / 2");
    EXPECT_EQ(second, "Processed: 12 / 340");
    // Runs 1 and 3 are the numbers on either side of the slash. With digit_green set both are
    // green in the first line; with total_green unset both stay grey in the second.
    EXPECT_EQ(block.first_line[1].color, OVERLAY_GREEN);
    EXPECT_EQ(block.first_line[3].color, OVERLAY_GREEN);
    EXPECT_EQ(block.second_line[1].color, OVERLAY_GREY);
    EXPECT_EQ(block.second_line[3].color, OVERLAY_GREY);
    EXPECT_EQ(block.second_line[0].color, OVERLAY_WHITE);
}

TEST(LoadingOverlay, DotsCycleTwicePerSecond) {
    // The count is the number of whole half seconds, modulo four: 1.5 s gives 3, and 2.0 s gives
    // 4, which wraps to 0. A negative time, as from a start later than now, gives no dots.
    const std::pair<float, std::uint64_t> cases[] = {{0.0F, 0}, {0.49F, 0}, {0.5F, 1}, {1.0F, 2}, {1.5F, 3}, {2.0F, 0}, {-1.0F, 0}};
    for (auto [t, dots] : cases) EXPECT_EQ(loading_dots(t), dots) << t;
    // The earlier instant comes first. 1.5 has an exact float form, so plain equality holds.
    EXPECT_EQ(seconds_between(Instant{}, Instant{} + 1500ms), 1.5F);
}

// Python's integers as the oracle of the 128-bit arithmetic and the decimal printer.
std::string python(const std::string& expression) {
    // The shell gets the expression inside single quotes, so it may contain double quotes but no
    // single quote.
    const std::string command = "python3 -c 'print(" + expression + ")'";
    FILE* pipe = popen(command.c_str(), "r");
    // This text equals no decimal number, so a failed start shows up as a failed comparison in the
    // calling test.
    if (pipe == nullptr) return "popen failed";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    // Waits for the process to end. The exit status is not looked at: an expression that Python
    // rejects prints nothing to this pipe and comes back as an empty string.
    pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(LoadingOverlay, EffectNumberMatchesPythonIntegers) {
    EXPECT_EQ(decimal_text(0), "0");
    // The largest 128-bit value, 39 digits long, exercises the printer's full width.
    EXPECT_EQ(decimal_text(~u128{0}), python("2**128-1"));
    // The smallest value that no longer fits in the low 64 bits.
    EXPECT_EQ(decimal_text(u128{1} << 64), python("2**64"));
    // The exponent is 12 times t. 0 gives the power 1 and 1/12 gives 2; 5 gives 2^60, whose
    // product passes 64 bits; 10.6 gives about 2^127.2, still finite in f32, but the product wraps
    // at 128 bits; 11 gives 2^132, which f32 can hold only as infinity.
    for (const float t : {0.0F, 1.0F / 12.0F, 5.0F, 10.6F, 11.0F}) {
        // The power as the program computes it, in f32, handed to Python exactly (hex) or as inf.
        const float power = std::floor(std::exp2(12.0F * t));
        char hex[64];
        // Hex notation carries every bit of the float, and widening to double loses none, so
        // Python starts from the same integer.
        std::snprintf(hex, sizeof hex, "%a", static_cast<double>(power));
        // An infinite power counts as the largest 128-bit value, not as an error.
        const std::string n = std::isinf(power) ? "2**128-1" : "int(float.fromhex(\"" + std::string(hex) + "\"))";
        EXPECT_EQ(decimal_text(effect_number(t)), python("(" + n + ")*7636361%2**128")) << t;
    }
    EXPECT_EQ(decimal_text(effect_number(0.0F)), "7636361");
    EXPECT_EQ(effect_number(1.0F / 12.0F), u128{2} * 7636361);
    // Multiplying 2^128-1 by k modulo 2^128 is the same as taking k away from 2^128, which gives
    // the saturated case a second, independent form.
    EXPECT_EQ(decimal_text(effect_number(11.0F)), python("2**128-7636361"));
}

// A Document loading since `start` with `pages` progress records (none: the count is unknown).
document::Document& loading_document(testing::UiHarness& ui, Instant start, std::optional<std::uint64_t> pages) {
    document::Document& doc = ui.open_document();
    doc.load_status = document::LoadStatus::Loading;
    doc.load_started = start;
    // The list and the count are set together. Without a number both are left as the new document
    // has them, the state in which the view shows the plain loading text.
    if (pages) {
        doc.page_progress = capture::make_page_progress(*pages);
        doc.page_count_value = *pages;
    }
    return doc;
}

TEST(LoadingOverlay, ViewFollowsTheDocumentAndThePageInView) {
    testing::UiHarness ui;
    const Instant start{};
    document::Document& doc = loading_document(ui, start, std::nullopt);
    std::optional<Instant> effect;

    // The view takes the current time as an argument, so the test needs no clock. 1.25 s holds two
    // whole half seconds, hence two dots.
    auto view = loading_overlay_view(doc, effect, start + 1250ms);
    ASSERT_TRUE(std::holds_alternative<overlay_view::Loading>(view));
    EXPECT_EQ(std::get<overlay_view::Loading>(view).dots, 2U);
    EXPECT_FALSE(copy_menu_offered(doc));

    doc.page_progress = capture::make_page_progress(2);
    doc.page_count_value = 2;
    // Page 0 has both stages final with equal counts, which is what makes it complete.
    set_progress(doc.page_progress[0], {.started = 1, .done = 1, .post_done = 3, .post_expected = 3,
                                        .capture_finished = true, .post_scheduled = true});
    // Page 1 is still in stage 1, with 2 of 7 jobs done. The copy menu is offered all the same, as
    // the existence of the list decides that during a load.
    set_progress(doc.page_progress[1], {.started = 7, .done = 2});
    EXPECT_TRUE(copy_menu_offered(doc));
    EXPECT_TRUE(std::holds_alternative<overlay_view::Nothing>(loading_overlay_view(doc, effect, start + 1s)))
        << "a complete page in view shows through";
    doc.current_page = 1;
    view = loading_overlay_view(doc, effect, start + 1s);
    ASSERT_TRUE(std::holds_alternative<overlay_view::Progress>(view)) << "another page brings the overlay back";
    EXPECT_EQ(std::get<overlay_view::Progress>(view).stage.done, 2U);
    EXPECT_EQ(std::get<overlay_view::Progress>(view).dots, 2U);
    // The records are 0 and 1, so index 2 has none and the view falls back to the loading text.
    doc.current_page = 2;  // past the list
    EXPECT_TRUE(std::holds_alternative<overlay_view::Loading>(loading_overlay_view(doc, effect, start + 1s)));

    // Armed, the effect shows the number and restarts at every frame of the load.
    effect = start;
    view = loading_overlay_view(doc, effect, start + 5s);
    ASSERT_TRUE(std::holds_alternative<overlay_view::EffectNumber>(view));
    // The number comes from the time since the old start, taken before the start moves to now; the
    // other order would give effect_number(0). The effect also wins over the page, whose index is
    // still out of range here.
    EXPECT_EQ(std::get<overlay_view::EffectNumber>(view).value, effect_number(5.0F));
    EXPECT_EQ(effect, start + 5s);

    doc.load_status = document::LoadStatus::Loaded;
    EXPECT_TRUE(std::holds_alternative<overlay_view::Nothing>(loading_overlay_view(doc, effect, start + 9s)));
    EXPECT_EQ(effect, start + 5s) << "only a running load moves the effect's start";
    EXPECT_TRUE(copy_menu_offered(doc));
}

std::size_t background_vertices(testing::UiHarness& ui) {
    // ImGui works on one current context, so the harness's own must be selected before its draw
    // list is read.
    ui.context().make_current();
    return static_cast<std::size_t>(ImGui::GetBackgroundDrawList()->VtxBuffer.Size);
}

TEST(LoadingOverlay, FrameCoversTheCentralAreaUntilThePageIsComplete) {
    testing::UiHarness ui;
    document::Document& doc = loading_document(ui, std::chrono::steady_clock::now(), std::nullopt);
    ui.frame();
    EXPECT_GT(background_vertices(ui), 0U) << "Loading";

    // No copy menu over the plain loading text; one once the progress list exists.
    ui.action<ShowCopyContextMenu>().send({.selection = "text", .link = std::nullopt});
    ui.frame();
    ui.context().make_current();
    EXPECT_FALSE(copy_menu_open());
    // The texts are stored even when no menu opens, which shows that the request was handled and
    // not merely left waiting.
    EXPECT_EQ(ui.state().copy_menu.selection, "text");

    doc.page_progress = capture::make_page_progress(1);
    doc.page_count_value = 1;
    set_progress(doc.page_progress[0], {.started = 1, .done = 1, .post_done = 1, .post_expected = 1,
                                        .capture_finished = true, .post_scheduled = true});
    ui.frame();
    EXPECT_EQ(background_vertices(ui), 0U) << "the complete page shows through";
    ui.action<ShowCopyContextMenu>().send({.selection = "text", .link = std::nullopt});
    ui.frame();
    ui.context().make_current();
    EXPECT_TRUE(copy_menu_open());

    // The effect keeps restarting while the document loads.
    auto& effects = std::get<0>(*engine::Query<VitrelCameraEffects&>(ui.app.world()).single());
    // An hour back leaves no doubt that the frame's own time is later, however coarse the clock.
    const Instant armed = std::chrono::steady_clock::now() - 1h;
    effects.dezari_start = armed;
    ui.frame();
    EXPECT_GT(*effects.dezari_start, armed);
    // Page 0 is still complete here, so an armed effect draws even where the overlay would
    // otherwise show nothing.
    EXPECT_GT(background_vertices(ui), 0U) << "the number";
}

}  // namespace
}  // namespace qx::core::ui
