// `nimbrel` under Xvfb with a page of flat colour blocks, the view rotated and zoomed into a
// corner: Ctrl+M opens the screenshot window, whose "Window" save at once has the view's size
// and pixels, and whose "Page" save at scale 1 equals `mutool draw -r 72` of the page. The paths
// come from a fake zenity first on PATH that prints each answer the test writes.

#include "../../loading/written_documents.hpp"
#include "nimbrel_process.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>

namespace qx::core::testing {
namespace {

namespace fs = std::filesystem;
using engine::testing::contains;
using engine::testing::run_command;

// A 200 × 150 point page: white, with red, blue, green and yellow blocks on whole points, none
// placed symmetrically, so a turned or mirrored capture shows.
std::string blocks_pdf() {
    const std::string content = "1 0 0 rg 10 10 80 50 re f 0 0 1 rg 120 30 70 110 re f "
                                "0 0.6 0 rg 30 90 40 50 re f 1 0.8 0 rg 0 140 200 10 re f";
    return loading::testing::pdf_of_objects(
        {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
         "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 150]/Contents 4 0 R>>",
         "<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream"});
}

// A binary PPM of a screen crop, for PIL.
void write_ppm(const ScreenCrop& crop, const fs::path& path) {
    std::string bytes = "P6\n" + std::to_string(crop.width) + " " + std::to_string(crop.height) + "\n255\n";
    for (const auto& p : crop.pixels) {
        for (const int c : p) bytes += char(c);
    }
    write_file(path, bytes);
}

// The size of the image at `image` and its PSNR (dB, 99 when equal) against the bottom rows of
// `reference` (a reference of the same size: all of it); PIL reads both.
struct Comparison {
    int width = 0, height = 0;
    double psnr = 0;
};
Comparison compare(const fs::path& image, const fs::path& reference) {
    const std::string out = run_command(
        "/usr/bin/python3 -c \"import sys, math\n"
        "from PIL import Image, ImageChops, ImageStat\n"
        "a = Image.open(sys.argv[1]).convert('RGB'); b = Image.open(sys.argv[2]).convert('RGB')\n"
        "b = b.crop((0, b.height - a.height, b.width, b.height)) if b.height >= a.height else b\n"
        "mse = sum(r * r for r in ImageStat.Stat(ImageChops.difference(a, b)).rms) / 3 if a.size == b.size else 65025\n"
        "print(a.width, a.height, 99 if mse == 0 else 10 * math.log10(65025 / mse))\" '" +
        image.string() + "' '" + reference.string() + "' 2>&1");
    Comparison result;
    std::istringstream(out) >> result.width >> result.height >> result.psnr;
    return result;
}

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int centre_x() const { return (left + right) / 2; }
    int centre_y() const { return (top + bottom) / 2; }
};

// The screenshot window's small blue boxes (the selected capture option, the buttons), found
// among the pixels that differ from `before`: the top one is the selected capture option, the
// bottom one the Save button. None while the window is not drawn.
struct WindowBoxes {
    Box option, save;
};
std::optional<WindowBoxes> window_boxes(const ScreenCrop& before, const ScreenCrop& now) {
    const auto in = [&](int x, int y) {
        const auto& c = now.at(x, y);
        return c != before.at(x, y) && blueish(c);
    };
    std::vector<bool> seen(now.pixels.size());
    std::vector<Box> boxes;
    for (int y = 0; y < now.height; ++y) {
        for (int x = 0; x < now.width; ++x) {
            if (seen[std::size_t(y * now.width + x)] || !in(x, y)) continue;
            Box box{x, y, x, y};
            std::deque<std::array<int, 2>> open{{x, y}};
            seen[std::size_t(y * now.width + x)] = true;
            while (!open.empty()) {
                const auto [px, py] = open.front();
                open.pop_front();
                box = {std::min(box.left, px), std::min(box.top, py), std::max(box.right, px), std::max(box.bottom, py)};
                for (const auto [dx, dy] : {std::array{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nx = px + dx, ny = py + dy;
                    if (nx < 0 || ny < 0 || nx >= now.width || ny >= now.height) continue;
                    if (seen[std::size_t(ny * now.width + nx)] || !in(nx, ny)) continue;
                    seen[std::size_t(ny * now.width + nx)] = true;
                    open.push_back({nx, ny});
                }
            }
            // Options and buttons: a line of text high, narrower than the fields.
            if (box.width() >= 20 && box.width() < 100 && box.bottom - box.top >= 10 && box.bottom - box.top < 40) {
                boxes.push_back(box);
            }
        }
    }
    if (boxes.size() < 2) return std::nullopt;
    const auto by_top = [](const Box& a, const Box& b) { return a.top < b.top; };
    return WindowBoxes{*std::min_element(boxes.begin(), boxes.end(), by_top),
                       *std::max_element(boxes.begin(), boxes.end(), by_top)};
}

class ScreenshotNimbrel : public ::testing::Test {
protected:
    TempDir dir;
    fs::path answer = dir.path() / "answer";
    fs::path started = dir.path() / "started";
    std::string old_path = std::getenv("PATH");

    // The fake zenity: notes its start, waits for an answer, prints it and takes it away.
    void SetUp() override {
        const fs::path bin = dir.path() / "bin";
        write_file(bin / "zenity", "#!/bin/sh\necho >> '" + started.string() + "'\nwhile [ ! -f '" + answer.string() +
                                       "' ]; do sleep 0.02; done\ncat '" + answer.string() + "'\nrm '" +
                                       answer.string() + "'\n");
        fs::permissions(bin / "zenity", fs::perms::owner_all);
        ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", old_path.c_str(), 1); }

    std::size_t dialogs_started() { return read_file(started).size(); }

    // Clicks Save, waits for the dialog, answers `path` and waits for the log's saved line.
    bool save_to(const OpenDocument& doc, const Box& save, const fs::path& path) {
        const std::size_t before = dialogs_started();
        doc.click(save.centre_x(), save.centre_y());
        if (!poll_until([&] { return dialogs_started() > before; }, std::chrono::seconds(60))) return false;
        write_file(dir.path() / "answer.tmp", path.string() + "\n");
        fs::rename(dir.path() / "answer.tmp", answer);
        return poll_until([&] { return contains(read_file(doc.app->log()), "Screenshot saved to " + path.string()); },
                          std::chrono::seconds(60));
    }
};

TEST_F(ScreenshotNimbrel, WindowSaveHasTheViewsSizeAndPageSaveEqualsTheReference) {
    const fs::path pdf = dir.path() / "blocks.pdf";
    write_file(pdf, blocks_pdf());
    OpenDocument doc(pdf.string(), {}, 640, 480);
    ASSERT_TRUE(doc.ready()) << "no window or no document loaded";
    const ScreenCrop upright = doc.settled();

    // Turn the view a step and zoom into the page's top-left part.
    doc.chord("ctrl+bracketright");
    doc.mouse_to(doc.client.width / 5, doc.client.height / 3);
    doc.hold("Control_L", "click 4 click 4 click 4 click 4 click 4 click 4 click 4 click 4");
    const ScreenCrop view = doc.settled();
    ASSERT_GT(view.pixels_differing(upright, 0), view.width * view.height / 4) << "the view did not turn and zoom";
    write_ppm(view, dir.path() / "view.ppm");

    std::optional<WindowBoxes> boxes;
    ASSERT_TRUE(toggle_until(doc, "ctrl+m", [&](const ScreenCrop& window) {
        return (boxes = window_boxes(view, window)).has_value();
    })) << "no screenshot window";

    // "Window" at once: the view's size (the client area's width, its height less the toolbar's)
    // and the pixels on screen.
    const fs::path window_png = dir.path() / "window.png";
    ASSERT_TRUE(save_to(doc, boxes->save, window_png)) << read_file(doc.app->log());
    const Comparison window = compare(window_png, dir.path() / "view.ppm");
    EXPECT_EQ(window.width, doc.client.width);
    EXPECT_LT(window.height, doc.client.height);
    EXPECT_GT(window.height, doc.client.height - BELOW_TOOLBAR * 2);
    EXPECT_GE(window.psnr, 35.0) << "the saved view differs from the screen's bottom rows";

    // "Page", right of the selected "Window" option.
    const Box window_option = boxes->option;
    doc.click(window_option.right + 16, window_option.centre_y());
    ASSERT_TRUE(poll_until([&] {
        boxes = window_boxes(view, doc.settled());
        return boxes && boxes->option.left > window_option.right;
    }, std::chrono::seconds(60))) << "\"Page\" not chosen";
    const fs::path page_png = dir.path() / "page.png";
    ASSERT_TRUE(save_to(doc, boxes->save, page_png)) << read_file(doc.app->log());
    const fs::path reference = dir.path() / "reference.png";
    run_command("mutool draw -q -r 72 -o '" + reference.string() + "' '" + pdf.string() + "' 1 2>&1");
    const Comparison page = compare(page_png, reference);
    EXPECT_EQ(std::pair(page.width, page.height), std::pair(200, 150));
    EXPECT_GE(page.psnr, 35.0);
    RecordProperty("window_psnr_db", std::to_string(window.psnr));
    RecordProperty("page_psnr_db", std::to_string(page.psnr));
}

}  // namespace
}  // namespace qx::core::testing
