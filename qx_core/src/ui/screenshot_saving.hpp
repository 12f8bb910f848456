#pragma once
// Saving a finished screenshot: the format named by the file's extension, PNG encoding (libpng,
// 8-bit RGB, no interlacing, default compression and filters, through an 8 KiB buffer) and an
// in-place write that never leaves a half-written file (a temporary file in the same folder,
// flushed and renamed over the path; an existing file keeps its bytes on any failure). Only PNG
// is written: another known format is an error before anything is opened; an unknown or missing
// extension is a warning and PNG at that very path.
//
// The pending-save count: SaveCount is shared by the screenshot window and every request's
// callback; a SaveGuard (move-only) holds one pending save and releases it exactly once, whether
// the callback runs or is dropped uncalled.

#include "passes/screenshot/screenshot.hpp"
#include "utils/file_error.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qx::core::ui {

inline constexpr const char* SCREENSHOT_UI_TARGET = "qx_core::plugins::vitrel_app::ui::screenshot";

using SaveCount = std::shared_ptr<std::atomic<std::uint32_t>>;

class SaveGuard {
public:
    explicit SaveGuard(SaveCount count) : count_(std::move(count)) { count_->fetch_add(1); }
    SaveGuard(SaveGuard&& other) noexcept : count_(std::exchange(other.count_, nullptr)) {}
    SaveGuard& operator=(SaveGuard&&) = delete;
    SaveGuard(const SaveGuard&) = delete;
    SaveGuard& operator=(const SaveGuard&) = delete;
    ~SaveGuard() {
        if (count_) count_->fetch_sub(1);
    }

private:
    SaveCount count_;
};

enum class ImageFormat : std::uint8_t {
    Png, Jpeg, Gif, WebP, Tiff, Tga, Dds, Bmp, Ico, Hdr, OpenExr, Pnm, Farbfeld, Avif, Qoi, Pcx
};

// The format the path's extension names (ASCII case folded); none when the path has no extension,
// the extension is not UTF-8 or names no known format.
std::optional<ImageFormat> image_format_of(const std::filesystem::path& path);
std::string_view image_format_name(ImageFormat format);

// Writes `bytes` to the open file; the PNG stream goes through it in blocks of up to 8 KiB.
using ChunkWriter = std::function<std::expected<void, utils::FileError>(int fd, std::string_view bytes)>;

// Encodes the image as PNG and replaces the file at `path` with it. The error is its text for the
// log. `write` is the file writer (tests give a failing one).
std::expected<void, std::string> write_png_file(const passes::ScreenshotImage& image, const std::filesystem::path& path,
                                                const ChunkWriter& write);

// The callback's work: picks the format, writes, and logs under SCREENSHOT_UI_TARGET the
// warning for an unsupported extension, "Screenshot saved to <path>" or "Failed to save
// screenshot: <error>". A failure is also that line's text.
std::expected<void, std::string> save_screenshot_image(const passes::ScreenshotImage& image,
                                                      const std::filesystem::path& path);

// Where a save's failure goes besides the log: handed to the screenshot window, which is woken.
struct SaveFailureReport {
    std::function<void(std::string)> failed;
};

// The completion callback of a request: saves to `path`, holding one pending save until it has run
// or is dropped, and reports a failure.
passes::ScreenshotCallback screenshot_completion(std::filesystem::path path, SaveGuard guard,
                                                 SaveFailureReport report = {});

}  // namespace qx::core::ui
