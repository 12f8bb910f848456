/*
 * Saves a screenshot as a PNG file and reports how that went. `screenshot_completion` wraps the
 * job as a callback; it calls `save_screenshot_image`, which picks the format from the path's
 * extension and passes PNG work to `write_png_file`. There libpng compresses the rows and
 * `png_write` collects its output in a buffer that goes to the file through a ChunkWriter. Errors
 * take two routes that meet in `write_png_file`: write errors are kept in PngOutput, while
 * libpng's own errors leave a message and jump back into `encode`.
 */
#include "ui/screenshot_saving.hpp"

#include "log/log_facility.hpp"
#include "qx_base/utf8.hpp"
#include "utils/directories.hpp"
#include "utils/text_file.hpp"

#include <fmt/format.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <vector>

namespace qx::core::ui {

namespace {

constexpr std::size_t BUFFER_BYTES = 8 * 1024;
constexpr png_uint_32 PNG_MAX_SIDE = 0x7FFF'FFFF;  // PNG's own limit

struct Extension {
    std::string_view text;
    ImageFormat format;
};
constexpr Extension EXTENSIONS[] = {{"png", ImageFormat::Png},      {"apng", ImageFormat::Png},
                                                {"jpg", ImageFormat::Jpeg},     {"jpeg", ImageFormat::Jpeg},
                                                {"jfif", ImageFormat::Jpeg},    {"gif", ImageFormat::Gif},
                                                {"webp", ImageFormat::WebP},    {"tif", ImageFormat::Tiff},
                                                {"tiff", ImageFormat::Tiff},    {"tga", ImageFormat::Tga},
                                                {"dds", ImageFormat::Dds},      {"bmp", ImageFormat::Bmp},
                                                {"ico", ImageFormat::Ico},      {"hdr", ImageFormat::Hdr},
                                                {"exr", ImageFormat::OpenExr},  {"pbm", ImageFormat::Pnm},
                                                {"pam", ImageFormat::Pnm},      {"ppm", ImageFormat::Pnm},
                                                {"pgm", ImageFormat::Pnm},      {"ff", ImageFormat::Farbfeld},
                                                {"avif", ImageFormat::Avif},    {"qoi", ImageFormat::Qoi},
                                                {"pcx", ImageFormat::Pcx}};

// libpng's output: an 8 KiB buffer handed to the writer when full and at the end.
struct PngOutput {
    int fd = -1;
    const ChunkWriter* write = nullptr;
    std::vector<char> buffer;
    std::optional<utils::FileError> error;

    // Returns whether all writes so far have succeeded. After the first failure nothing more is
    // written and that first error is kept; the buffer is cleared either way, which keeps its
    // capacity.
    bool flush() {
        if (buffer.empty() || error) return !error;
        if (auto done = (*write)(fd, {buffer.data(), buffer.size()}); !done) error = std::move(done.error());
        buffer.clear();
        return !error;
    }
};

void png_write(png_structp png, png_bytep data, png_size_t length) {
    auto& out = *static_cast<PngOutput*>(png_get_io_ptr(png));
    while (length > 0) {
        // The buffer is never full at this point, so each pass makes progress. With 5000 bytes
        // waiting and 10000 arriving, 3192 fill it up to 8192 and are flushed, and the other 6808
        // stay for later.
        const std::size_t n = std::min(length, BUFFER_BYTES - out.buffer.size());
        out.buffer.insert(out.buffer.end(), data, data + n);
        data += n;
        length -= n;
        if (out.buffer.size() == BUFFER_BYTES && !out.flush()) png_error(png, "write failed");
    }
}

void png_flush(png_structp png) {
    if (!static_cast<PngOutput*>(png_get_io_ptr(png))->flush()) png_error(png, "write failed");
}

struct PngMessage {
    std::string text;
};
void png_failed(png_structp png, png_const_charp message) {
    // The text is copied before the jump, into an object owned by `write_png_file` that outlives
    // both the encoder and the jump.
    static_cast<PngMessage*>(png_get_error_ptr(png))->text = message;
    // libpng requires that its error handler does not return, so control goes back to the setjmp
    // in `encode`.
    png_longjmp(png, 1);
}
// Given to libpng so that warnings are dropped instead of going to its default handler, which
// prints them to stderr.
void png_warned(png_structp, png_const_charp) {}

// The encoding proper; libpng's errors jump back here, so nothing here owns resources.
bool encode(png_structp png, png_infop info, const passes::ScreenshotImage& image) {
    // Zero on the direct call, nonzero when `png_failed` jumps here. The target is valid only
    // while this function runs, so the libpng calls that write the image must stay inside it.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    // Raises libpng's default limit of one million pixels a side, which would refuse larger
    // images.
    png_set_user_limits(png, PNG_MAX_SIDE, PNG_MAX_SIDE);
    // One filter and run-length matching: about 20 times the speed of the default (every filter
    // tried per row, compression level 6), at much the same size on screenshots, whose rows are
    // mostly flat runs and smooth ramps.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_strategy(png, Z_RLE);
    png_set_compression_level(png, 1);
    // A width or height of zero makes libpng raise an error, which ends in the false return above.
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed RGB without padding, so 1920 pixels take 5760 bytes; `image.bytes` must hold
    // height times that. Widening before the multiplication keeps very wide rows from overflowing
    // 32 bits.
    const std::size_t row = std::size_t{image.width} * 3;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(image.bytes.data() + y * row));  // libpng does not write into it
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

std::optional<ImageFormat> image_format_of(const std::filesystem::path& path) {
    const std::string extension = path.extension().native();
    // The extension includes its dot, so a size below 2 means there is none or only a dot.
    if (extension.size() < 2 || !base::is_valid_utf8(extension)) return std::nullopt;
    std::string folded = extension.substr(1);
    // Folds ASCII letters only, independent of the locale: "shot.PNG" gives "png", which matches
    // the table's lower-case entries.
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    for (const auto& [text, format] : EXTENSIONS) {
        if (text == folded) return format;
    }
    return std::nullopt;
}

std::string_view image_format_name(ImageFormat format) {
    constexpr std::array<std::string_view, 16> NAMES{"PNG", "JPEG", "GIF", "WebP", "TIFF", "TGA", "DDS", "BMP",
                                                     "ICO", "Radiance HDR", "OpenEXR", "PNM", "Farbfeld", "AVIF",
                                                     "QOI", "PCX"};
    // The enumerator's value is the index, unchecked, so the names must stay in the order of
    // ImageFormat and a new format needs its name at the same position.
    return NAMES[static_cast<std::size_t>(format)];
}

std::expected<void, std::string> write_png_file(const passes::ScreenshotImage& image, const std::filesystem::path& path,
                                                const ChunkWriter& write) {
    PngMessage message;
    // Filled only when the encoder itself fails; it lives outside the lambda because it later
    // decides whether the message gets the "Encoding error: " prefix.
    std::string encode_error;
    auto written = utils::replace_file_with(path, [&](int fd) -> std::expected<void, utils::FileError> {
        PngOutput out{fd, &write, {}, std::nullopt};
        // Reserved up front, and `png_write` never exceeds it, so inserting does not reallocate in
        // the middle of a libpng call.
        out.buffer.reserve(BUFFER_BYTES);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, png_failed, png_warned);
        if (png == nullptr) return std::unexpected(utils::FileError::io({}, "the PNG encoder could not start"));
        png_infop info = png_create_info_struct(png);
        bool encoded = info != nullptr;
        if (encoded) {
            png_set_write_fn(png, &out, png_write, png_flush);
            encoded = encode(png, info, image);
        }
        // Runs after success and failure alike, since a jump out of libpng frees nothing.
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        if (encoded) out.flush();  // what the last block left in the buffer
        // Checked before `encoded`: a failed write also aborts the encoder with "write failed",
        // and the file error stored here says more than that text.
        if (out.error) return std::unexpected(std::move(*out.error));
        if (!encoded) {
            encode_error = message.text.empty() ? "the PNG encoder failed" : message.text;
            return std::unexpected(utils::FileError::io({}, encode_error));
        }
        return {};
    });
    if (!written) return std::unexpected(encode_error.empty() ? written.error().text() : "Encoding error: " + encode_error);
    return {};
}

std::expected<void, std::string> save_screenshot_image(const passes::ScreenshotImage& image,
                                                      const std::filesystem::path& path) {
    const auto& log = log::logger(SCREENSHOT_UI_TARGET);
    const auto format = image_format_of(path);
    // Only the contents fall back to PNG; the path is used as given, so an unknown extension stays
    // on the file.
    if (!format) log->warn("Screenshot had unsupported file format, saving with PNG format instead");
    std::expected<void, std::string> saved;
    // A format that is recognised but not PNG is refused before any file is touched, unlike an
    // unknown extension.
    if (format && *format != ImageFormat::Png) {
        saved = std::unexpected(fmt::format("The image format {} is not supported", image_format_name(*format)));
    } else {
        saved = write_png_file(image, path, [](int fd, std::string_view bytes) -> std::expected<void, utils::FileError> {
            if (auto done = utils::write_all(fd, bytes); !done) return std::unexpected(utils::FileError::io(done.error()));
            return {};
        });
    }
    if (saved) {
        log->info("Screenshot saved to {}", utils::path_display_text(path));
        return {};
    }
    const std::string failure = fmt::format("Failed to save screenshot: {}", saved.error());
    log->error("{}", failure);
    return std::unexpected(failure);
}

passes::ScreenshotCallback screenshot_completion(std::filesystem::path path, SaveGuard guard, SaveFailureReport report) {
    // The callback holds `guard` without calling it, which keeps it alive for as long as the
    // callback itself. Only failures reach `report`, and an empty `failed` is skipped; the log has
    // the outcome in either case.
    return [path = std::move(path), guard = std::move(guard), report = std::move(report)](passes::ScreenshotImage image) {
        auto saved = save_screenshot_image(image, path);
        if (!saved && report.failed) report.failed(std::move(saved.error()));
    };
}

}  // namespace qx::core::ui
