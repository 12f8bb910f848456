// load_document's state machine without a window: opened documents and the recent files, outcomes turned
// into documents, prompts and error windows in the same run, "Loading..." from 200 ms on an injected
// clock, zero-page documents, the password prompt on the corpus's protected PDF (the password never
// logged, every copy zeroed however the prompt ends) and the executable's own path.
#include "loading/document_loader.hpp"
#include "loading/embedded_image.hpp"
#include "loading/load_job.hpp"

#include "../support/test_support.hpp"
#include "written_documents.hpp"

#include "qx_engine/task_pool.hpp"
#include "qx_gui/headless_gui.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <future>
#include <thread>

namespace qx::core::loading {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Drives the document loader frame by frame through a headless GUI and checks its state, the loads
// it starts, its log lines and the recent files. A request enters through LoaderBench::frame, the
// open task runs on the pool's single async worker, and settle runs frames until the Opening state
// is left. Tests then read loader.state() and started, and find windows by the button rectangles
// the loader reports. Time is the bench's now field, which stands still unless a test moves it.
// The last tests also call the pose, title and embedded image functions directly.
const fs::path CORPUS = QX_SHARED_DIR "/corpus";
const fs::path PROTECTED = CORPUS / "libreoffice-writer-password.pdf";

// Open tasks share one thread, so a test can hold them all back by blocking it with a task of its
// own.
engine::TaskPoolOptions one_async_worker() {
    engine::TaskPoolOptions options;
    options.io = {0, 0, 0.0f};
    options.async_compute = {1, 1, 1.0f};
    options.compute = {0, 0, 0.0f};
    return options;
}

// The process id in the name keeps test processes running side by side from overwriting each
// other's files. The stream is a temporary, so the file is flushed and closed before the path is
// returned.
fs::path written(const std::string& name, const std::string& bytes) {
    const fs::path path = fs::temp_directory_path() / ("loader-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A loader, its GUI and its inputs; frames run at a clock the test moves.
struct LoaderBench {
    // Declared first and so destroyed last: the pools outlive the loader that uses them.
    engine::TaskPools pools{one_async_worker()};
    gui::HeadlessGui gui;
    settings::RecentFiles recent;
    LoaderInputs inputs;
    DocumentLoader loader;
    Instant now{};
    // Loads handed back by run, in order; a test that reuses the bench clears this between cases.
    std::vector<LoadToStart> started;

    // The inputs point at this object's own recent list, so a bench must stay where it was built
    // and not be copied.
    LoaderBench() {
        recent.limit = 10;
        inputs.recent = &recent;
        inputs.current_exe = fs::path("/opt/nimbrel/bin/nimbrel");
    }

    // Runs the loader once inside one GUI frame at the current clock. Without a request, the run
    // just advances whatever is under way.
    void frame(std::optional<fs::path> request = std::nullopt, bool with_gui = true) {
        std::optional<LoadDocument> action;
        if (request) action = LoadDocument{*request};
        gui.frame([&] {
            if (auto opened = loader.run(std::move(action), with_gui ? gui.context().imgui() : nullptr, now, inputs)) {
                started.push_back(std::move(*opened));
            }
        });
    }
    // Frames until the open task's outcome has been taken.
    void settle() {
        // Yielding gives the worker time to finish the open. The clock does not move here, so
        // waiting never brings up the loading window by itself. The state afterwards may be idle,
        // an error or the password prompt.
        while (std::holds_alternative<load_state::Opening>(loader.state())) {
            std::this_thread::yield();
            frame();
        }
    }
    // The press and the release fall in different frames, as the GUI needs to see both. No frame
    // follows the release, so the caller must run one before the click takes effect. A button that
    // is not on screen makes at() throw.
    void click(const std::string& button) {
        frame();  // the windows' places settle
        const ImRect rect = loader.buttons().at(button);
        gui.move_pointer(rect.GetCenter().x, rect.GetCenter().y);
        frame();
        gui.press();
        frame();
        gui.release();
    }
    std::vector<std::string> recent_paths() const {
        std::vector<std::string> paths;
        for (const auto& file : recent.files) paths.push_back(file.path.string());
        return paths;
    }
};

TEST(DocumentLoader, RequestsOutcomesAndRecentFiles) {
    LoaderBench bench;
    const fs::path good = written("good.pdf", testing::pdf_of_objects(testing::pages_objects(10, "", {}, {})));
    const fs::path empty =
        written("empty.pdf", testing::pdf_of_objects({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 0/Kids[]>>"}));
    const fs::path missing = fs::temp_directory_path() / "loader-no-such-file.pdf";
    core::testing::LogCapture log({LOAD_DOCUMENT_TARGET});

    // The last path is built with an explicit length of 12, because a plain C string would end at
    // the zero byte. That byte follows "bad", hence position 3 in the expected message.
    const struct {
        fs::path path;
        bool loads;
        std::string error;  // the error window's text when it does not
    } cases[] = {
        {good, true, ""},
        {empty, false, "Error 2: Failed to open document because it had 0 pages"},
        {missing, false, "Error 2: cannot open " + missing.string() + ": No such file or directory"},
        {fs::path(std::string("bad\0name.pdf", 12)), false, "Null Error: nul byte found in provided data at position: 3"},
    };
    for (const auto& c : cases) {
        bench.started.clear();
        // Taken before the request, so that a failed open can be shown to leave the list exactly
        // as it was.
        const std::vector<std::string> recent_before = bench.recent_paths();
        bench.frame(c.path);
        bench.settle();
        if (c.loads) {
            EXPECT_EQ(bench.recent_paths().front(), c.path.string());
            ASSERT_EQ(bench.started.size(), 1U);
            EXPECT_EQ(bench.started[0].path, c.path);
            EXPECT_EQ(bench.started[0].title, c.path.filename().string() + " (" + c.path.string() + ") - Nimbrel");
            EXPECT_FALSE(bench.started[0].embedded_image);
            EXPECT_TRUE(std::holds_alternative<load_state::Idle>(bench.loader.state()));
            continue;
        }
        EXPECT_TRUE(bench.started.empty());
        EXPECT_EQ(bench.recent_paths(), recent_before) << "a failed open is no recent file";
        const auto* error = std::get_if<load_state::OpenError>(&bench.loader.state());
        ASSERT_NE(error, nullptr) << c.path;
        EXPECT_EQ(mupdf::format_binding_error(error->error), c.error);
        EXPECT_EQ(bench.loader.buttons().count("Close"), 1U);  // the error window is up
        EXPECT_EQ(log.lines().back(), "ERROR Failed to open document: " + c.error);
        // Dismissing the error returns the loader to idle, which gives the next case a clean
        // start.
        bench.click("Close");
        bench.frame();
        EXPECT_TRUE(std::holds_alternative<load_state::Idle>(bench.loader.state()));
    }
    // Opening a listed path again moves it to the front.
    bench.frame(good);
    bench.settle();
    EXPECT_EQ(bench.recent_paths().front(), good.string());
    // The path is moved rather than added a second time, so it is counted once.
    EXPECT_EQ(std::ranges::count(bench.recent_paths(), good.string()), 1);
}

TEST(DocumentLoader, LoadingWindowFrom200MillisecondsAndCancel) {
    LoaderBench bench;
    const fs::path good = written("slow.pdf", testing::pdf_of_objects(testing::pages_objects(1, "", {}, {})));
    // The one worker is held, so the open task waits.
    std::promise<void> gate;
    // Spawned before the request, so the open task has to queue behind it until the gate is set.
    // That keeps the loader in its Opening state for as long as the test needs.
    engine::AsyncComputeTaskPool::get().spawn([future = gate.get_future().share()] { future.wait(); }).detach();

    bench.frame(good);
    // The limit is inclusive: nothing shows at 199 ms and the window is there at 200 ms. Its
    // Cancel button stands for the window.
    const struct {
        std::chrono::milliseconds at;
        bool shown;
    } steps[] = {{0ms, false}, {199ms, false}, {200ms, true}, {250ms, true}};
    const Instant start = bench.now;
    for (const auto& step : steps) {
        bench.now = start + step.at;
        bench.frame();
        EXPECT_EQ(bench.loader.buttons().count("Cancel"), step.shown ? 1U : 0U) << step.at.count();
    }
    bench.now = start - 5ms;  // a clock behind the request counts as no time passed
    bench.frame();
    EXPECT_EQ(bench.loader.buttons().count("Cancel"), 0U);
    // Moving past the limit again brings the window back, so that there is a Cancel button to
    // click.
    bench.now = start + 300ms;
    bench.frame();
    bench.click("Cancel");
    bench.frame();
    EXPECT_TRUE(std::holds_alternative<load_state::Idle>(bench.loader.state()));
    // The worker is let go only after the cancel, so the outcome can only come late. The frames
    // that follow give it chances to arrive.
    gate.set_value();
    for (int i = 0; i < 100; ++i) bench.frame();
    EXPECT_TRUE(bench.started.empty());  // the late outcome is discarded
}

// Every copy of the typed text the GUI keeps, zero over its whole allocation.
bool text_copies_zero(ImGuiContext& context) {
    const auto zero = [](const auto& vector) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(vector.Data);
        // Measured by capacity, not size: shortening a text lowers the size but can leave old
        // characters behind it. An unallocated vector gives an empty range and counts as zero.
        const std::size_t size = static_cast<std::size_t>(vector.Capacity) * sizeof(*vector.Data);
        return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
    };
    const ImGuiInputTextState& state = context.InputTextState;
    // The undo history keeps characters that were deleted or replaced, so it is checked in full as
    // well.
    const auto* undo = reinterpret_cast<const unsigned char*>(&state.Stb.undostate);
    return zero(state.TextW) && zero(state.TextA) && zero(state.InitialTextA) &&
           zero(context.InputTextDeactivatedState.TextA) &&
           std::all_of(undo, undo + sizeof state.Stb.undostate, [](unsigned char b) { return b == 0; });
}

TEST(DocumentLoader, PasswordPrompt) {
    ASSERT_TRUE(fs::is_regular_file(PROTECTED)) << PROTECTED;
    enum class End { Accept, Cancel, Replace };
    // Each way of ending the prompt gets a new bench, so the buffers examined at the end hold
    // traces of that run alone.
    for (const End end : {End::Accept, End::Cancel, End::Replace}) {
        LoaderBench bench;
        core::testing::LogCapture log({LOAD_DOCUMENT_TARGET, LOADER_TARGET});
        bench.frame(PROTECTED);
        bench.settle();
        auto* prompt = std::get_if<load_state::PasswordPrompt>(&bench.loader.state());
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(bench.loader.buttons().count("OK"), 1U);
        bench.frame();  // the field takes the keyboard

        // Wrong passwords keep the prompt with "Incorrect password" and the text typed; the field
        // takes the keyboard again with its text selected.
        for (const char* wrong : {"nope", "x"}) {
            bench.gui.type(wrong);
            bench.frame();
            bench.gui.key(ImGuiKey_Enter, true);
            bench.frame();
            bench.gui.key(ImGuiKey_Enter, false);
            bench.frame();
            bench.frame();  // the field takes the keyboard again
            // Fetched anew, since a submitted password leads to another open attempt and the
            // loader's state may have been replaced meanwhile.
            prompt = std::get_if<load_state::PasswordPrompt>(&bench.loader.state());
            ASSERT_NE(prompt, nullptr);
            EXPECT_TRUE(prompt->incorrect);
            EXPECT_EQ(std::string(prompt->password->c_str()), wrong);
        }
        bench.click("Show password");
        bench.frame();
        EXPECT_TRUE(prompt->show_password);
        EXPECT_EQ(std::string(prompt->password->c_str()), "x");  // showing changes only the look
        bench.click("Show password");
        bench.frame();
        EXPECT_FALSE(prompt->show_password);

        bench.click("Password field");  // selects the text, which the typing replaces
        bench.frame();
        bench.gui.type("openpassword");
        bench.frame();
        EXPECT_EQ(std::string(prompt->password->c_str()), "openpassword");
        switch (end) {
        case End::Accept:
            bench.click("OK");
            bench.frame();
            ASSERT_EQ(bench.started.size(), 1U);
            EXPECT_EQ(bench.started[0].path, PROTECTED);
            break;
        case End::Cancel:
            bench.click("Cancel");
            bench.frame();
            EXPECT_TRUE(std::holds_alternative<load_state::Idle>(bench.loader.state()));
            break;
        case End::Replace:
            // A new request while the prompt is up drops the prompt. One started load means the
            // protected file was not opened along the way.
            bench.frame(CORPUS / "minimal-document.pdf");
            bench.settle();
            EXPECT_EQ(bench.started.size(), 1U);
            break;
        }
        // Checked after all three endings, so wiping must not depend on the password having been
        // accepted.
        EXPECT_TRUE(text_copies_zero(*bench.gui.context().imgui())) << int(end);
        // The wrong password "x" is not searched for, as a single letter can turn up in ordinary
        // log text.
        for (const std::string& line : log.lines()) {
            EXPECT_EQ(line.find("openpassword"), std::string::npos) << line;
            EXPECT_EQ(line.find("nope"), std::string::npos) << line;
        }
    }
}

TEST(DocumentLoader, TheExecutablesOwnPath) {
    // Both angle and zoom must fit: being off by 0.2 degrees or 0.05 in zoom is enough to fail,
    // and a NaN zoom never matches.
    const struct {
        float degrees;
        float zoom;
        bool matches;
    } poses[] = {
        {48.2F, 20.45F, true},  {48.2F, 20.4F, false}, {48.0F, 20.45F, false},
        {0.0F, 20.45F, false},  {48.2F, NAN, false},
    };
    for (const auto& pose : poses) {
        CameraView view;
        // A turn about z is stored as the sine and cosine of half the angle, in radians: 48.2
        // degrees gives 0.4206, so about 0.408 and 0.913.
        const float half = pose.degrees / 2.0F / 57.29578F;
        view.rotation = {0, 0, std::sin(half), std::cos(half)};
        view.area_width = 72.0F;
        // Zoom 20.45 makes the viewport 1963.2 wide over an area of 72. That is 27.27 per unit, or
        // 20.45 again after scaling by 72/96.
        view.viewport_width = pose.zoom * 96.0F;
        EXPECT_EQ(hidden_pose(view, 96.0F), pose.matches) << pose.degrees << " " << pose.zoom;
    }

    LoaderBench bench;
    int embedded_opens = 0;
    // Stands in for the real image with a one-page PDF and counts the calls, so the test can tell
    // that the opener ran exactly once.
    bench.inputs.open_embedded_image = [&] {
        ++embedded_opens;
        return testing::open_pdf(testing::pdf_of_objects(testing::pages_objects(1, "", {}, {})));
    };
    const fs::path exe = "/opt/nimbrel/bin//nimbrel";  // the same path, compared by components
    // This camera does not have the matching pose, so asking for the executable ends in an error.
    // The state is read without settling, as the refusal comes in the same run.
    bench.inputs.camera.viewport_width = 1000.0F;
    bench.frame(exe);
    const auto* error = std::get_if<load_state::OpenError>(&bench.loader.state());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(mupdf::format_binding_error(error->error), "Error 890442: Divergent Transform");
    EXPECT_TRUE(bench.recent.files.empty());

    // The error from the previous request is still showing; the new request replaces it without a
    // click on Close.
    bench.inputs.camera.effect_running = true;  // any pose while the effect runs
    bench.frame(exe);
    ASSERT_EQ(bench.started.size(), 1U);
    EXPECT_TRUE(bench.started[0].embedded_image);
    EXPECT_EQ(bench.started[0].title, "Nimbrel -\u5fc3-");
    EXPECT_EQ(embedded_opens, 1);
    EXPECT_TRUE(bench.recent.files.empty());

    // The root path has no file name, so the title shows the path once and leaves out the part in
    // brackets.
    EXPECT_EQ(window_title("/", false), "/ - Nimbrel");
}

TEST(DocumentLoader, EmbeddedImage) {
    const std::vector<unsigned char> jpeg = unscrambled_embedded_image();
    // The exact size, the markers at both ends and the successful open below together show that
    // unscrambling gave back a whole JPEG.
    ASSERT_EQ(jpeg.size(), 863'660U);
    EXPECT_EQ(jpeg[0], 0xFF);  // start of image
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[2], 0xFF);  // the padding comment
    EXPECT_EQ(jpeg[3], 0xFE);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);  // end of image
    EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
    const mupdf::DocumentHandle image = open_embedded_image();
    EXPECT_EQ(count_chapter_pages(image).pages, 1U);
    // Page bounds depend on the image's resolution, but their ratio does not: 1600 / 1000 is 1.6.
    const auto bounds = mupdf::page_bounds(mupdf::load_page(image, 0).value()).value();
    EXPECT_NEAR((bounds.x1 - bounds.x0) / (bounds.y1 - bounds.y0), 1.6, 1e-3);  // 1600 x 1000 pixels
}

}  // namespace
}  // namespace qx::core::loading
