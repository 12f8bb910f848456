// The page-render program (test support): draws pages of one document through the program's real
// passes and through the PDF library's draw device at the same size, writes both as PNG and prints
// per page the stage timings in ms from the load request.
//
//   qx_page_render FILE PAGES (--width W | --dpi D) OUTDIR [--password P] [--loads N] [--frame-times]
//
// PAGES: "all" or a comma-separated list of 1-based page numbers. --loads N loads the file N times
// in one App (the later loads find the pipelines compiled) and prints the timings of every load.
// --frame-times prints the mean frame time of each page drawn whole and at 8× zoom on its centre.
// Files: OUTDIR/page-N.png (ours) and OUTDIR/page-N-library.png.

#include "log/log_facility.hpp"
#include "passes/page_render.hpp"

#include <spdlog/sinks/stdout_sinks.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace qx::core::passes::page_render;

int usage() {
    std::fprintf(stderr, "usage: qx_page_render FILE PAGES (--width W | --dpi D) OUTDIR [--password P] [--loads N] "
                         "[--frame-times]\n");
    return 2;
}

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::vector<std::string_view> positional;
    std::optional<std::uint64_t> width, dpi;
    std::string password;
    std::uint64_t loads = 1;
    bool frame_times = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool has_value = i + 1 < args.size();
        if (args[i] == "--width" && has_value) {
            width = number(args[++i]);
            if (!width || *width == 0) return usage();
        } else if (args[i] == "--dpi" && has_value) {
            dpi = number(args[++i]);
            if (!dpi || *dpi == 0) return usage();
        } else if (args[i] == "--password" && has_value) {
            password = args[++i];
        } else if (args[i] == "--frame-times") {
            frame_times = true;
        } else if (args[i] == "--loads" && has_value) {
            const auto n = number(args[++i]);
            if (!n || *n == 0) return usage();
            loads = *n;
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 3 || width.has_value() == dpi.has_value()) return usage();
    const std::filesystem::path file(positional[0]);
    const std::filesystem::path out(positional[2]);
    std::filesystem::create_directories(out);

    qx::core::log::install_log_output(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    PageRenderer renderer(Options{.validation = false, .synchronous_pipelines = false});
    // The load starts nearest the first page asked for.
    const std::uint64_t focus = positional[1] == "all" ? 0 : number(positional[1].substr(0, positional[1].find(','))).value_or(1) - 1;
    for (std::uint64_t load = 0; load < loads; ++load) {
        if (auto loaded = renderer.load(file, password, focus); !loaded) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), loaded.error().c_str());
            return 1;
        }
        const auto count = renderer.page_count();
        if (!count) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), count.error().c_str());
            return 1;
        }
        std::vector<std::uint64_t> pages;
        if (positional[1] == "all") {
            for (std::uint64_t p = 0; p < *count; ++p) pages.push_back(p);
        } else {
            std::string_view list = positional[1];
            while (!list.empty()) {
                const auto comma = list.find(',');
                const auto n = number(list.substr(0, comma));
                if (!n || *n == 0 || *n > *count) return usage();
                pages.push_back(*n - 1);
                list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
            }
        }
        std::printf("load %llu of %s (ms from the load request)\n", static_cast<unsigned long long>(load + 1), file.c_str());
        std::printf("page  width height  open  capture  tessellation  page_assets  gpu_upload  first_frame  psnr_db\n");
        for (const std::uint64_t page : pages) {
            const auto rect = renderer.page_rect(page);
            if (!rect) {
                std::fprintf(stderr, "page %llu: %s\n", static_cast<unsigned long long>(page + 1), rect.error().c_str());
                return 1;
            }
            const auto w = width ? static_cast<std::uint32_t>(*width) : width_for_dpi(*rect, static_cast<float>(*dpi));
            auto drawn = renderer.render(page, w);
            if (!drawn) {
                std::fprintf(stderr, "page %llu: %s\n", static_cast<unsigned long long>(page + 1), drawn.error().c_str());
                return 1;
            }
            const auto reference = reference_render(file, password, page, drawn->image.width, drawn->image.height);
            if (!reference) {
                std::fprintf(stderr, "page %llu: %s\n", static_cast<unsigned long long>(page + 1), reference.error().c_str());
                return 1;
            }
            const std::string name = "page-" + std::to_string(page + 1);
            for (const auto& written : {write_png(drawn->image, out / (name + ".png")),
                                        write_png(*reference, out / (name + "-library.png"))}) {
                if (!written) {
                    std::fprintf(stderr, "%s\n", written.error().c_str());
                    return 1;
                }
            }
            const StageTimes& t = drawn->times;
            std::printf("%4llu %6u %6u %5.1f %8.1f %13.1f %12.1f %11.1f %12.1f %8.2f\n",
                        static_cast<unsigned long long>(page + 1), drawn->image.width, drawn->image.height, t.open,
                        t.capture, t.tessellation, t.page_assets, t.gpu_upload, t.first_frame,
                        psnr(drawn->image, *reference));
            if (frame_times) {
                const float cx = (rect->min_x + rect->max_x) / 2, cy = (rect->min_y + rect->max_y) / 2;
                const float hw = (rect->max_x - rect->min_x) / 16, hh = (rect->max_y - rect->min_y) / 16;
                const double whole = renderer.frame_time(*rect, 20);
                const double zoomed = renderer.frame_time({cx - hw, cy - hh, cx + hw, cy + hh}, 20);
                std::printf("     frame time: %.2f ms whole page, %.2f ms at 8x\n", whole, zoomed);
            }
        }
    }
    return 0;
}
