// Saving screenshots: the format table, PNG files checked by pngcheck and read back by Python's
// PIL, the refusals that leave an existing file alone, a writer failing midway, and a save chosen
// through a fake zenity first on PATH whose request's callback the test calls.

#include "../../support/test_support.hpp"
#include "ui/screenshot_saving.hpp"
#include "ui/screenshot_window.hpp"
#include "utils/file_dialog.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

namespace qx::core::ui {
namespace {

namespace fs = std::filesystem;

// Reads byte for byte, with no newline translation, so the PNG signature's \r\n can be compared as
// it is. A file that can't be opened gives an empty string.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A W × H image of pseudo-random bytes (little for the encoder to squeeze).
passes::ScreenshotImage pattern(std::uint32_t width, std::uint32_t height) {
    // Three bytes a pixel. The width is widened first, so the whole product is computed in size_t:
    // 37 × 23 gives 2553 bytes.
    auto bytes = utils::SharedArray<std::uint8_t>::zeroed(std::size_t{width} * height * 3);
    std::uint32_t x = 12345;
    for (auto& b : bytes.writable()) {
        // Unsigned arithmetic wraps modulo 2^32, and the fixed seed gives the same bytes for the
        // same size on every run.
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat quickly; the lowest
        // one merely alternates.
        b = std::uint8_t(x >> 24);
    }
    return {std::move(bytes), width, height};
}

// Two lower-case digits for each byte, zero-padded, which is the text Python's bytes.hex() prints,
// so both sides compare as strings.
std::string hex(const passes::ScreenshotImage& image) {
    std::string out;
    for (std::size_t i = 0; i < image.bytes.size(); ++i) out += fmt::format("{:02x}", image.bytes.data()[i]);
    return out;
}

// Gives each test an empty folder of its own and a log capture that is already running when the
// body starts, so line counts begin at zero.
class ScreenshotSaving : public ::testing::Test {
protected:
    // The process id and the test's name keep parallel runs out of each other's folders.
    fs::path dir = fs::temp_directory_path() /
                   ("screenshot-saving-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    core::testing::LogCapture log{SCREENSHOT_UI_TARGET};

    void SetUp() override {
        // Clears what an earlier run with the same process id may have left; a missing folder is
        // no error here.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<std::string> files() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        // Directory iteration has no specified order, so the names are sorted before a test
        // compares them with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(ScreenshotFormats, ExtensionsNameFormatsWithAsciiCaseFolding) {
    // Beyond the plain names, the rows fix these rules: the last extension counts
    // (report.final.qoi), a leading dot starts no extension (.hidden), a dot in a folder's name is
    // ignored (dir.png/shot), and bytes outside ASCII match nothing.
    const struct {
        const char* path;
        std::optional<ImageFormat> format;
    } cases[] = {{"a.png", ImageFormat::Png},    {"a.PNG", ImageFormat::Png},       {"a.apng", ImageFormat::Png},
                 {"a.JpG", ImageFormat::Jpeg},   {"a.jfif", ImageFormat::Jpeg},     {"a.tiff", ImageFormat::Tiff},
                 {"a.ff", ImageFormat::Farbfeld}, {"a.pgm", ImageFormat::Pnm},      {"a.exr", ImageFormat::OpenExr},
                 {"report.final.qoi", ImageFormat::Qoi}, {"shot.xyz", std::nullopt}, {"shot", std::nullopt},
                 {".hidden", std::nullopt},      {"a.p\xC3\x85NG", std::nullopt},   {"a.\xFF\xFE", std::nullopt},
                 {"dir.png/shot", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(image_format_of(c.path), c.format) << c.path;
    EXPECT_EQ(image_format_name(ImageFormat::Hdr), "Radiance HDR");
}

TEST_F(ScreenshotSaving, PngIsWrittenCheckedAndReadBack) {
    // A row is 37 × 3 = 111 bytes, not a multiple of four, so row padding slipping into the file
    // would shift the pixels read back.
    const auto image = pattern(37, 23);
    const fs::path path = dir / "shot.PNG";
    save_screenshot_image(image, path);
    // One line in all: the upper-case extension is recognised, so no format warning precedes the
    // success message.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("Screenshot saved to " + path.string()), std::string::npos) << log.lines()[0];
    const std::string check = testing::shell_output("pngcheck -v '" + path.string() + "' 2>&1");
    EXPECT_NE(check.find("37 x 23 image, 24-bit RGB, non-interlaced"), std::string::npos) << check;
    EXPECT_NE(check.find("No errors detected"), std::string::npos) << check;
    const std::string read = testing::shell_output("/usr/bin/python3 -c \"import sys; from PIL import Image; i = Image.open(sys.argv[1]); "
                                 "print(i.mode, i.size[0], i.size[1]); print(i.tobytes().hex())\" '" + path.string() + "'");
    // EXPECT_TRUE with a short prefix keeps 5106 hex digits out of a failure's output.
    EXPECT_TRUE(read == "RGB 37 23\n" + hex(image) + "\n") << read.substr(0, 40);
    EXPECT_EQ(files(), std::vector<std::string>{"shot.PNG"});
}

TEST_F(ScreenshotSaving, UnknownExtensionWarnsAndWritesPngAtThatPath) {
    for (const char* name : {"shot.xyz", "shot"}) {
        SCOPED_TRACE(name);
        // The capture keeps the lines of the previous pass, so each pass counts from here.
        const auto before = log.lines().size();
        save_screenshot_image(pattern(4, 3), dir / name);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), before + 2);
        EXPECT_NE(lines[before].find("WARN Screenshot had unsupported file format, saving with PNG format instead"),
                  std::string::npos) << lines[before];
        // The content is judged by PNG's eight signature bytes, since the name says nothing about
        // the format.
        EXPECT_EQ(contents(dir / name).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    }
}

TEST_F(ScreenshotSaving, FailuresLeaveAnExistingFileWholeAndNoTemporaryFile) {
    // Another known format: an error before anything is opened.
    std::ofstream(dir / "old.jpg") << "old bytes";
    save_screenshot_image(pattern(4, 3), dir / "old.jpg");
    ASSERT_EQ(log.lines().size(), 1u);
    // JPEG is in the format table, so unlike an unknown extension it is refused instead of being
    // replaced by PNG.
    EXPECT_NE(log.lines()[0].find("ERROR Failed to save screenshot: The image format JPEG is not supported"),
              std::string::npos) << log.lines()[0];
    EXPECT_EQ(contents(dir / "old.jpg"), "old bytes");

    // A folder that is a regular file: the I/O error's text.
    save_screenshot_image(pattern(4, 3), dir / "old.jpg" / "shot.png");
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_NE(log.lines()[1].find("Failed to save screenshot: (IO) Not a directory"), std::string::npos) << log.lines()[1];

    // A writer failing after its first block: the old file stays, no temporary file is left.
    std::ofstream(dir / "old.png") << "old png";
    int calls = 0;
    // Accepts the first block and reports a full disk on the second, so the failure comes when
    // part of the output has already been handed over.
    const auto failing = [&](int, std::string_view) -> std::expected<void, utils::FileError> {
        if (++calls == 2) return std::unexpected(utils::FileError::io(std::make_error_code(std::errc::no_space_on_device)));
        return {};
    };
    // 180000 bytes that hardly compress, so that the encoder has more than one block to write and
    // the second call is reached.
    const auto written = write_png_file(pattern(300, 200), dir / "old.png", failing);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("No space left on device"), std::string::npos) << written.error();
    // The first error ends the writing: no further block is offered after it.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(contents(dir / "old.png"), "old png");
    // The listing covers all three failures above, since they share this folder.
    EXPECT_EQ(files(), (std::vector<std::string>{"old.jpg", "old.png"}));
}

TEST_F(ScreenshotSaving, PathsThatAreNotUtf8AreLoggedAndProposedAsLossyText) {
    // Each invalid byte becomes one U+FFFD: a lone \xC3 gives one and the "(" after it survives,
    // while the three bytes of the surrogate give three.
    const struct {
        const char* name;   // the file's bytes
        const char* shown;  // as text
    } cases[] = {{"caf\xC3\xA9 shot.png", "caf\xC3\xA9 shot.png"},
                 {"sh\xFFot.png", "sh\xEF\xBF\xBDot.png"},
                 {"\xC3(x.PNG", "\xEF\xBF\xBD(x.PNG"},
                 {"a\xED\xA0\x80z.png", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz.png"}};  // a surrogate
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const auto before = log.lines().size();
        save_screenshot_image(pattern(2, 2), dir / c.name);
        EXPECT_TRUE(fs::exists(dir / c.name));  // written at the chosen bytes
        ASSERT_EQ(log.lines().size(), before + 1);
        EXPECT_TRUE(log.lines().back().ends_with("Screenshot saved to " + (dir / c.shown).string())) << log.lines().back();
        const std::string stem = fs::path(c.shown).stem().string();
        // The document's name carries the raw bytes, so /docs/sh\xFFot.pdf must propose the stem
        // with U+FFFD in place of \xFF.
        EXPECT_EQ(utils::proposed_screenshot_name(fs::path("/docs") / (fs::path(c.name).stem().string() + ".pdf")), stem);
    }
}

// A folder first on PATH holding a "zenity" that prints the path in "answer" once it exists.
TEST_F(ScreenshotSaving, SaveChosenThroughTheDialogWritesWhatTheCallbackIsGiven) {
    const fs::path fake = dir / "bin";
    fs::create_directories(fake);
    // The temporary stream closes at the end of this statement; a script still open for writing
    // could not be executed.
    std::ofstream(fake / "zenity") << "#!/bin/sh\nwhile [ ! -f '" << (dir / "answer").string()
                                   << "' ]; do sleep 0.01; done\ncat '" << (dir / "answer").string() << "'\n";
    // A newly written file has no execute permission, and the PATH search would pass over it.
    fs::permissions(fake / "zenity", fs::perms::owner_all);
    // Copied into a string because the setenv below may invalidate the pointer getenv returns.
    const std::string old_path = std::getenv("PATH");
    ::setenv("PATH", (fake.string() + ":" + old_path).c_str(), 1);

    ScreenshotWindowState state;
    // 40 × 30 points shown on 40 × 30 pixels with no page, so the window capture at scale 1 asks
    // for a 40 × 30 image.
    const ScreenshotView view{{-20, -15, 20, 15}, {40, 30}, std::nullopt};
    select_window_capture(state, view);
    state.save_dialog.dialog = std::make_shared<utils::FileDialogSlot>([] {});
    const auto request = utils::FileDialogRequest::save_as({{"Image", {"png"}}}, "report.final");
    ASSERT_TRUE(utils::open_file_dialog(*state.save_dialog.dialog, request));
    EXPECT_FALSE(utils::open_file_dialog(*state.save_dialog.dialog, request));  // a second Save meanwhile
    engine::World world;
    const auto camera = world.spawn(render::Camera{});
    submit_screenshot_request(world, state, view, {40, 30}, camera);  // still open: nothing
    // The resource does not exist until a first request is made, which is also what the loop below
    // waits for.
    EXPECT_EQ(world.get_resource<passes::ScreenshotRequests>(), nullptr);

    // Written under another name and then renamed, because the script tests only that "answer"
    // exists and could otherwise print a half-written path.
    std::ofstream(dir / "answer.tmp") << (dir / "chosen.png").string() << "\n";
    fs::rename(dir / "answer.tmp", dir / "answer");
    // The answer arrives from another process at an unknown moment, so submitting is repeated, as
    // frames would do it, until a request appears.
    while (world.get_resource<passes::ScreenshotRequests>() == nullptr) {
        submit_screenshot_request(world, state, view, {40, 30}, camera);
        std::this_thread::yield();
    }
    ::setenv("PATH", old_path.c_str(), 1);
    auto& pending = world.resource_mut<passes::ScreenshotRequests>().pending;
    ASSERT_EQ(pending.size(), 1u);
    // The callback must be taken out before the clear below, which destroys the request. Whoever
    // holds the callback keeps the save counted, so the count is still 1 afterwards.
    auto callback = pending.begin()->second.second.callback->take();
    pending.clear();
    ASSERT_TRUE(callback);
    EXPECT_EQ(state.saves_in_flight->load(), 1u);
    // The test plays the renderer here, handing over an image of the requested size.
    const auto image = pattern(40, 30);
    (*callback)(image);
    callback.reset();
    // Destroying the callback has released its save, bringing the count from 1 back to 0.
    EXPECT_EQ(state.saves_in_flight->load(), 0u);
    const std::string read = testing::shell_output("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                 "print(Image.open(sys.argv[1]).tobytes().hex())\" '" + (dir / "chosen.png").string() + "'");
    // Finding the pixels in chosen.png also shows that the newline ending the script's answer did
    // not become part of the path.
    EXPECT_TRUE(read == hex(image) + "\n") << read.substr(0, 40);
}

}  // namespace
}  // namespace qx::core::ui
