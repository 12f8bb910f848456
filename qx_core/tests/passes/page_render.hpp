#pragma once
// The page renderer of the page-render program and of the tests that compare pages: an App of the
// real document, loading, page-asset and render plugins and the program's own task pool sizes,
// without window or GUI, that opens one file through the load path and draws its pages through the
// real passes into an rgba8unorm texture (4 samples by default) whose size the caller picks; the
// page rectangle fills the texture. One load serves every page drawn after it. Beside it: the same
// page through the PDF library's draw device at the same size, a counting device that tells which
// pages hold shadings, soft masks or transparent items, PSNR (also of 4 × 4 box averages), the
// share of pixels no nearby library pixel explains, and PNG output.
//
//   PageRenderer renderer;
//   renderer.load("tiger.pdf");                    // or load(path, password)
//   auto page = renderer.render(0, width_for_dpi(*renderer.page_rect(0), 96));
//   auto reference = reference_render("tiger.pdf", {}, 0, page->image.width, page->image.height);
//   double db = psnr(page->image, *reference);

#include "capture/layered_rtree.hpp"
#include "qx_engine/app.hpp"
#include "qx_gpu/device.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::core::passes::page_render {

// RGBA bytes, rows top to bottom, no padding.
struct PageImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Milliseconds from the load request at which each stage of one page was seen done (negative:
// never seen). Capture: the page's capture run is over; tessellation: every tessellation job of it
// finished; page assets: post-processing finished (the page is complete); GPU upload: the page's
// meshes, images and mask buffers resident and its materials and pipelines ready; first frame: the
// frame that drew it was read back.
struct StageTimes {
    double open = -1, capture = -1, tessellation = -1, page_assets = -1, gpu_upload = -1, first_frame = -1;
};

struct RenderedPage {
    std::uint64_t page = 0;
    PageImage image;
    StageTimes times;
};

struct Options {
    bool validation = true;          // GPU validation; its messages are kept (validation_messages)
    bool synchronous_pipelines = true;  // pipelines compiled in the frame that asks for them
    std::uint32_t samples = 4;
    bool pipelines_ahead = false;  // the viewer's compilations ahead of need
};

// Work counted over the whole load: what the zoom test checks stays still.
struct WorkCounts {
    std::uint64_t captured_pages = 0;
    std::uint64_t tessellation_jobs = 0;
    bool operator==(const WorkCounts&) const = default;
};

class PageRenderer {
public:
    explicit PageRenderer(Options options = {});
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    // Opens `path` (with `password` when it is protected) and starts its load, nearest
    // `focus_page` first; a second call starts a new load in the same App (warm pipelines) once
    // the earlier load, cancelled when still at work, has no job left. The error says what failed
    // to open.
    std::expected<void, std::string> load(const std::filesystem::path& path, std::string_view password = {},
                                          std::uint64_t focus_page = 0);

    // The page count and a page's rectangle in world units, waiting for them to arrive.
    std::expected<std::uint64_t, std::string> page_count();
    std::expected<capture::Box, std::string> page_rect(std::uint64_t page);

    // Draws `page` with its rectangle filling `width` × height (height by the page's aspect ratio),
    // waiting until every stage is done.
    std::expected<RenderedPage, std::string> render(std::uint64_t page, std::uint32_t width);

    // The camera looks at the centre of `view` (world units) with `view`'s width across the
    // texture (of `width` × `height` when given, else the last one); one frame is drawn and read
    // back. For views of a page after its render.
    PageImage draw_view(const capture::Box& view, std::uint32_t width = 0, std::uint32_t height = 0);

    // The mean time of `frames` frames of `view` (GPU work finished, nothing read back), in ms.
    double frame_time(const capture::Box& view, int frames);

    WorkCounts work_counts() const;
    engine::App& app();
    // The camera that draws the pages (main world), for screenshot requests: a request is served
    // by the next frame (draw_view) in tiles of the target's size.
    engine::Entity camera() const;
    gpu::Device& device();
    std::vector<std::string> validation_messages() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The width in pixels of a page rectangle at `dpi` (world units are points).
std::uint32_t width_for_dpi(const capture::Box& rect, float dpi);

// The height that keeps a page rectangle's aspect ratio at `width`.
std::uint32_t height_for_width(const capture::Box& rect, std::uint32_t width);

// The page through the PDF library's draw device on white, its bounds scaled to width × height;
// `view`, when given, is the part of the page drawn, in world units (the library's page space with
// y negated, as the viewer's page rectangles).
std::expected<PageImage, std::string> reference_render(const std::filesystem::path& path, std::string_view password,
                                                       std::uint64_t page, std::uint32_t width, std::uint32_t height,
                                                       std::optional<capture::Box> view = std::nullopt);

// What a counting device of the library saw on a page (annotations and widgets included).
struct PageContent {
    std::uint64_t shadings = 0;
    std::uint64_t soft_masks = 0;    // luminosity or alpha masks, images with a soft mask
    std::uint64_t transparent = 0;   // items drawn with alpha below 1, groups with alpha or a blend mode
};
std::expected<PageContent, std::string> count_page_content(const std::filesystem::path& path, std::string_view password,
                                                           std::uint64_t page);

// Peak signal-to-noise ratio of the RGB channels, in dB; 100 for identical images.
double psnr(const PageImage& a, const PageImage& b);

// An image averaged over blocks of `factor` × `factor` pixels (the blocks of the last row and
// column hold what is left).
PageImage box_downsample(const PageImage& image, std::uint32_t factor);

// The fraction of the pixels of `drawn` that differ by more than `by` on some RGB channel from
// every pixel of `reference` within `reach` pixels (in x and in y): what moving a line or an edge
// by a pixel cannot explain. 1 when the sizes differ.
double far_pixel_fraction(const PageImage& drawn, const PageImage& reference, int by = 96, int reach = 1);

std::expected<void, std::string> write_png(const PageImage& image, const std::filesystem::path& path);

}  // namespace qx::core::passes::page_render
