// Oracle: pages captured by the capture device and tessellated by the jobs, painted by a CPU
// painter (opaque geometry in depth order, hairlines one pixel wide), match the library's own
// rasteriser (`mutool draw -A 0`, no anti-aliasing) within one pixel along edges, in transparency
// mode Off, on fixtures made here (fills, strokes, dashes, clips of every kind a PDF can express,
// tiling patterns) and corpus pages without shadings. Text and images are left to the GPU's
// atlases: their areas are masked out of the comparison, and their pieces checked for placement
// against `mutool trace` (image matrices, glyph origins).
#include "../capture/capture_device_support.hpp"
#include "page_raster.hpp"
#include "replay_fixture.hpp"
#include "test_support.hpp"

#include "capture/capture_device.hpp"
#include "qx_mupdf/document.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qx::core::tessellation::testing {
namespace {

// Every page's output, captured in mode Off and tessellated on this thread.
std::vector<PageTessellationOutput> tessellate_document(const std::string& path, std::vector<PageRect>& rects) {
    auto document = mupdf::open_document(path);
    EXPECT_TRUE(document) << path;
    // The expectation above has already failed the test, so the empty list only makes the callers'
    // page loops run zero times.
    if (!document) return {};
    const std::int32_t pages = mupdf::page_count(*document).value_or(0);
    capture::JobSettings settings;
    // The same settings go into the jobs' shared state and into the capture setup below, so both
    // halves work with one `max_error`.
    settings.max_error = 0.05f;
    // The page count sizes the progress state that the jobs share with the device; JobRun's
    // default of 4 would not fit a longer document.
    JobRun run(settings, page_assets::GUARDED_GLYPH_CALLS, std::size_t(pages));
    std::vector<CaptureBatch> batches;
    capture::CaptureSetup setup;
    setup.settings = settings;
    setup.load = run.shared->load;
    setup.progress = run.shared->progress;
    setup.page_count = std::size_t(pages);
    setup.abort = run.shared->abort;
    // Spawning only queues the batch. The lambda holds `batches` by reference, so the vector has
    // to outlive the device. The page number is ignored because the loop below finishes one page
    // before it starts the next.
    setup.spawn = [&](std::uint64_t, CaptureBatch batch) { batches.push_back(std::move(batch)); };
    fz_device* device = capture::create_capture_device(std::move(setup));
    fz_context* c = ctx();
    // Bounds are appended in page-number order, so `rects[page_index]` belongs to that page
    // whatever order the pages complete in.
    rects.clear();
    for (std::int32_t number = 0; number < pages; ++number) {
        auto page = mupdf::load_page(*document, number);
        const fz_rect r = fz_bound_page(c, page->get());
        rects.push_back({r.x0, r.y0, r.x1, r.y1});
        const auto index = std::uint64_t(number);
        // One device serves the whole document, so it is aimed anew before each page's run and
        // told of the run's end before that page's batches are processed.
        capture::aim_at_page(device, index, r);
        ErrorRecord* error = nullptr;
        guarded_page_run(c, page->get(), device, &fz_identity, nullptr, &error);
        if (error) mupdf::error_from_record(error);
        capture::end_run(device);
        // Running the jobs after `end_run` takes in every batch queued up to and including that
        // call. The list is then cleared, so that the next page does not tessellate these batches
        // again under its own index.
        for (CaptureBatch& batch : batches) run_tessellation_job({run.shared, std::move(batch), index, rects.back()});
        batches.clear();
        // The page is finished with the number of jobs it had, asked of the device because
        // `batches` is already empty here.
        page_finished_job(run.shared, index, rects.back(), capture::jobs_spawned(device));
    }
    fz_close_device(c, device);
    fz_drop_device(c, device);
    std::vector<PageTessellationOutput> out = std::move(run.completed);
    // Outputs are collected as pages complete; sorting by index gives callers document order
    // without relying on that.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.page_index < b.page_index; });
    return out;
}

// The areas left to the atlases (glyph and image pieces, text quads), grown by two pixels.
std::vector<std::array<float, 4>> atlas_areas(const PageTessellationOutput& page) {
    std::vector<std::array<float, 4>> areas;
    // The box starts inverted, so the first vertex sets all four sides. A piece without vertices
    // adds no area: its infinite box would reach the conversion to int in `mask_out`, which is
    // undefined for infinity.
    const auto add_vertices = [&](const auto& vertices) {
        std::array<float, 4> b{INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (const auto& v : vertices) b = {std::min(b[0], v.x), std::min(b[1], v.y), std::max(b[2], v.x), std::max(b[3], v.y)};
        if (!vertices.empty()) areas.push_back(b);
    };
    for (const GlyphItem& g : page.glyphs) add_vertices(g.vertices);
    for (const ImageItem& i : page.images) add_vertices(i.vertices);
    // Only image and glyph payloads are masked. Any other transparent payload stays in the
    // comparison, although `paint_page` draws nothing but solid and line geometry.
    for (const RawTransparentItem& item : page.transparent) {
        if (const auto* image = std::get_if<transparent::Image>(&item.payload)) add_vertices(image->item.vertices);
        if (const auto* glyph = std::get_if<transparent::Glyph>(&item.payload)) add_vertices(glyph->item.vertices);
    }
    for (const page_assets::TextSpan& span : page.text) {
        for (const auto& g : span.builder.glyphs) {
            // A text quad is a parallelogram spanned by two axes, so turned text needs all four
            // corners. Origin (10, 10) with axes (3, 4) and (-4, 3) has corners (10, 10), (13,
            // 14), (9, 17) and (6, 13), hence the box 6, 10, 13, 17.
            const std::array<std::array<float, 2>, 4> corners{{g.origin,
                                                                {g.origin[0] + g.u_axis[0], g.origin[1] + g.u_axis[1]},
                                                                {g.origin[0] + g.u_axis[0] + g.v_axis[0],
                                                                 g.origin[1] + g.u_axis[1] + g.v_axis[1]},
                                                                {g.origin[0] + g.v_axis[0], g.origin[1] + g.v_axis[1]}}};
            std::array<float, 4> b{INFINITY, INFINITY, -INFINITY, -INFINITY};
            for (const auto& p : corners) b = {std::min(b[0], p[0]), std::min(b[1], p[1]), std::max(b[2], p[0]), std::max(b[3], p[1])};
            areas.push_back(b);
        }
    }
    // The growth is in page units, which equal pixels at 72 dpi, the resolution both raster tests
    // use; at 144 dpi it would be four pixels.
    for (auto& a : areas) a = {a[0] - 2, a[1] - 2, a[2] + 2, a[3] + 2};
    return areas;
}

// Paints the areas in one fixed colour, which only works if every picture compared gets the same
// areas, each through its own grid. The colour's 3 in blue is one more than `near_color`
// tolerates, so a masked pixel does not pass for pure black. Both ends are inclusive: at scale 1
// and origin 0, an area from 10.2 to 20.5 masks pixels 10 to 21. Parts outside the picture are cut
// off, and an area wholly outside leaves the loops empty.
void mask_out(Picture& picture, const PixelGrid& grid, const std::vector<std::array<float, 4>>& areas) {
    for (const auto& a : areas) {
        const int x0 = std::max(0, int(std::floor((a[0] - grid.origin[0]) * grid.scale)));
        const int y0 = std::max(0, int(std::floor((a[1] - grid.origin[1]) * grid.scale)));
        const int x1 = std::min(grid.width - 1, int(std::ceil((a[2] - grid.origin[0]) * grid.scale)));
        const int y1 = std::min(grid.height - 1, int(std::ceil((a[3] - grid.origin[1]) * grid.scale)));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) picture.at(x, y) = {1, 2, 3};
        }
    }
}

// `pixels` counts the whole raster, masked areas included, so a limit given as a share of it is a
// share of the page.
struct PageResult {
    std::size_t differences = 0;
    std::size_t pixels = 0;
};

// Paints each page and compares it with the library's raster of it at `dpi`.
std::vector<PageResult> compare_with_raster(const std::string& path, float dpi) {
    std::vector<PageRect> rects;
    const std::vector<PageTessellationOutput> pages = tessellate_document(path, rects);
    core::testing::TempDir dir;
    std::vector<PageResult> results;
    for (const PageTessellationOutput& page : pages) {
        const std::string out = (dir.path() / ("page" + std::to_string(page.page_index) + ".ppm")).string();
        // Pages count from 1 on the command line and from 0 here. `dpi` should be a whole number:
        // the command gets it truncated, while the grid's scale below uses the full value.
        qx::core::testing::shell_output("mutool draw -q -A 0 -r " + std::to_string(int(dpi)) + " -o '" + out + "' '" + path + "' " +
                       std::to_string(page.page_index + 1) + " 2>/dev/null");
        Picture theirs = read_ppm(out);
        EXPECT_GT(theirs.width, 0) << "no raster of page " << page.page_index;
        // `read_ppm` returns an empty picture when the header is not what it expects; such a page
        // fails the expectation and yields no result.
        if (theirs.width == 0) continue;
        const PageRect& r = rects[page.page_index];
        // The size comes from the library's raster, so both pictures have equal dimensions, and
        // the origin from the page's bounds, which need not start at zero. The scale is pixels per
        // point: 1 at 72 dpi, 2 at 144.
        const PixelGrid grid{{r[0], r[1]}, dpi / 72.0f, theirs.width, theirs.height};
        Picture ours = paint_page(page, grid);
        // A vertical sliver 0.3 pixels wide can fall between pixel centres in `ours`, but at four
        // times the resolution it is 1.2 pixels wide and always covers one. The finer picture is
        // what lets the comparison find it.
        constexpr int FINE = 4;
        const PixelGrid fine_grid{grid.origin, grid.scale * FINE, grid.width * FINE, grid.height * FINE};
        Picture fine = paint_page(page, fine_grid);
        const auto areas = atlas_areas(page);
        mask_out(ours, grid, areas);
        mask_out(fine, fine_grid, areas);
        mask_out(theirs, grid, areas);
        results.push_back({differences_beyond_one_pixel(ours, fine, FINE, theirs), theirs.pixels.size()});
        // Dumps are written after masking, so masked areas show up nearly black. The variable
        // names an existing directory, as the stream does not create one.
        if (const char* dump = std::getenv("QX_ORACLE_DUMP")) {
            const std::string base = std::string(dump) + "/" + std::filesystem::path(path).stem().string() + "-" + std::to_string(page.page_index);
            for (auto [picture, suffix] : {std::pair{&ours, "ours"}, std::pair{&theirs, "theirs"}}) {
                std::ofstream f(base + "-" + suffix + ".ppm", std::ios::binary);
                f << "P6\n" << picture->width << " " << picture->height << "\n255\n";
                f.write(reinterpret_cast<const char*>(picture->pixels.data()), std::streamsize(picture->pixels.size() * 3));
            }
        }
    }
    return results;
}

// Objects are numbered by their place in the list, from 1: the contents are 4, the font 5 and the
// pattern 6. `resources` refers to them by these numbers, so a new object belongs at the end.
std::string fixture_pdf(const std::string& content, const std::string& resources = "") {
    return capture::testing::make_pdf({
        {"<< /Type /Catalog /Pages 2 0 R >>", ""},
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""},
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R /Resources << " + resources + " >> >>", ""},
        {"", content},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", ""},
        {"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 /Resources << >>",
         "1 0 0 rg 0 0 10 10 re f 0 0 1 rg 10 10 10 10 re f"},
    });
}

TEST(PageOracle, FixturesMatchTheLibrarysRaster) {
    const std::string resources = "/Font << /F1 5 0 R >> /Pattern << /P1 6 0 R >>";
    struct Case {
        const char* name;
        std::string content;
    };
    // Some expected results: the dash array 3 5 9 has an odd length, so it repeats with dashes and
    // gaps swapped, 34 units in all, and phase 2 leaves 1 unit of the first dash. The two nested
    // rectangle clips leave x 30 to 90, which must also cut the zero-width line at y 340. Text
    // mode 7 paints nothing and adds the letters to the clip, so the red fill shows only inside
    // them.
    const std::vector<Case> cases = {
        {"fills", "1 0 0 rg 10 10 150 80 re f 0 0 1 rg 50 50 m 250 80 l 120 300 l h f "
                  "0 0.5 0 rg 200 200 m 380 250 l 220 350 l 350 150 l 360 380 l h f*"},
        {"strokes", "0 0 0 RG 6 w 1 J 1 j 30 30 m 150 120 l 250 40 l S 12 w 0 J 0 j 40 200 m 200 220 l 80 380 l S "
                    "2 J 2 j 8 w 1 0 0 RG 250 250 m 380 380 l 300 380 l h S 0 w 0 0 1 RG 300 20 m 390 200 l S"},
        {"dashes", "0 0 0 RG [12 6] 0 d 4 w 20 40 m 380 60 l S [3 5 9] 2 d 1 w 20 120 m 380 300 l S "
                   "[20 4] 0 d 10 w 1 J 50 350 m 350 330 l S"},
        {"clips", "q 50 50 200 200 re W n 1 0 0 rg 0 0 400 400 re f Q "
                  "q 220 220 m 390 250 l 240 390 l 380 200 l 250 380 l h W* n 0 0 1 rg 200 200 200 200 re f Q "
                  "q 20 300 80 80 re W n 30 310 60 60 re W n 0 0.5 0 rg 0 0 400 400 re f 0 w 0 0 0 RG 0 340 m 400 340 l S Q"},
        {"text clip", "BT /F1 90 Tf 7 Tr 20 150 Td (Clip) Tj ET 1 0 0 rg 0 0 400 400 re f"},
        {"tiling pattern", "/Pattern cs /P1 scn 30 30 250 180 re f 100 250 m 380 300 l 200 390 l h f"},
    };
    core::testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name "text clip" puts a space into the path, which is why the shell command quotes
        // it.
        const auto file = dir.path() / (std::string(c.name) + ".pdf");
        core::testing::write_file(file, fixture_pdf(c.content, resources));
        // The library's scan conversion and pixel-centre sampling may disagree on a stray pixel of
        // a sliver thinner than a pixel.
        for (const PageResult& page : compare_with_raster(file.string(), 72)) {
            // An absolute limit: the fixture page has 400 x 400 = 160000 pixels at 72 dpi.
            EXPECT_LE(page.differences, 2U) << "of " << page.pixels << " pixels";
        }
    }
}

TEST(PageOracle, CorpusPagesMatchTheLibrarysRaster) {
    for (const char* name : {"tiger.pdf", "golfer.pdf", "minimal-document.pdf", "002-trivial-libre-office-writer.pdf",
                             "pdflatex-4-pages.pdf", "multicolumn.pdf"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(QX_SHARED_DIR) + "/corpus/" + name;
        // Where our stroker's joins and the library's differ by more than a pixel (golfer.pdf:
        // about 0.2% of its pixels).
        for (const PageResult& page : compare_with_raster(path, 72)) {
            // The limit is 0.25% of the page, rounded down: a page of 595 x 842 pixels may differ
            // in 1252 of its 500990.
            EXPECT_LE(page.differences, page.pixels / 400) << "of " << page.pixels << " pixels";
        }
    }
}

// The numbers of a trace attribute, name="v1 v2 ...".
std::vector<float> attribute_numbers(const std::string& line, const std::string& name) {
    std::vector<float> values;
    // The leading space keeps a short name such as `x` from matching the end of a longer attribute
    // name. A missing attribute gives an empty list.
    const std::size_t at = line.find(" " + name + "=\"");
    if (at == std::string::npos) return values;
    // The value starts after the space, the name, the equals sign and the quote, hence the 3 added
    // to the name's length, and runs to the next quote.
    std::istringstream in(line.substr(at + name.size() + 3, line.find('"', at + name.size() + 3) - at - name.size() - 3));
    for (float v; in >> v;) values.push_back(v);
    return values;
}

// The image quads' boxes and glyph origins of a page, in page space, as `mutool trace` has them.
struct Placements {
    std::vector<std::array<float, 4>> images;
    std::vector<std::array<float, 2>> glyphs;
};
// Scans the trace of the first page line by line, relying on each element having a line of its
// own. A glyph line carries only its position in text space, so the transform of the latest
// `fill_text` line is kept for the glyphs that follow; glyphs before any such line are skipped.
Placements traced_placements(const std::string& path) {
    Placements out;
    std::istringstream trace(qx::core::testing::shell_output("mutool trace '" + path + "' 1 2>/dev/null"));
    std::vector<float> text_transform;
    for (std::string line; std::getline(trace, line);) {
        if (line.find("<fill_image ") != std::string::npos) {
            const auto m = attribute_numbers(line, "transform");
            std::array<float, 4> box{INFINITY, INFINITY, -INFINITY, -INFINITY};
            // An image fills the unit square, so its box comes from the four transformed corners.
            // The first image of the test below, 100 x 50 at (50, 300) on a page 400 high, gives
            // 50, 50, 150, 100, with y running down.
            for (const auto& [u, v] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}}) {
                const float x = u * m[0] + v * m[2] + m[4], y = u * m[1] + v * m[3] + m[5];
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            }
            out.images.push_back(box);
        } else if (line.find("<fill_text ") != std::string::npos) {
            text_transform = attribute_numbers(line, "transform");
        } else if (line.find("<g ") != std::string::npos && text_transform.size() == 6) {
            const float x = attribute_numbers(line, "x")[0], y = attribute_numbers(line, "y")[0];
            const auto& m = text_transform;
            // With the transform 1 0 0 -1 0 400, a glyph at (50, 100) lands at (50, 300).
            out.glyphs.push_back({x * m[0] + y * m[2] + m[4], x * m[1] + y * m[3] + m[5]});
        }
    }
    return out;
}

// An empty list leaves the box inverted and infinite, and the placement checks below then fail.
template <class Vertices>
std::array<float, 4> bounds_of(const Vertices& vertices) {
    std::array<float, 4> b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const auto& v : vertices) b = {std::min(b[0], v.x), std::min(b[1], v.y), std::max(b[2], v.x), std::max(b[3], v.y)};
    return b;
}

TEST(PageOracle, ImagePiecesAndGlyphQuadsSitWhereTheTraceDrawsThem) {
    // The explicit length matters: the data holds zero bytes, and without it the string would end
    // after the first byte. 2 x 2 pixels of 3 bytes make 12.
    const std::string image = std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12);
    const std::string pdf = capture::testing::make_pdf({
        {"<< /Type /Catalog /Pages 2 0 R >>", ""},
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""},
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
         "/XObject << /Im1 6 0 R >> >> >>",
         ""},
        {"", "q 100 0 0 50 50 300 cm /Im1 Do Q q 120 40 -40 120 250 150 cm /Im1 Do Q "
             "BT /F1 24 Tf 50 100 Td (Hello) Tj 0.5 0.8 -0.8 0.5 200 60 Tm (Turned) Tj ET"},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", ""},
        {"/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8", image},
    });
    core::testing::TempDir dir;
    const auto file = dir.path() / "placement.pdf";
    core::testing::write_file(file, pdf);
    std::vector<PageRect> rects;
    const std::vector<PageTessellationOutput> pages = tessellate_document(file.string(), rects);
    ASSERT_EQ(pages.size(), 1U);
    const Placements traced = traced_placements(file.string());
    ASSERT_EQ(traced.images.size(), 2U);
    // "Hello" and "Turned" have 5 and 6 letters and no spaces. Pieces are matched to the trace by
    // index, so both lists have to be in drawing order.
    ASSERT_EQ(traced.glyphs.size(), 11U);
    const PageTessellationOutput& page = pages[0];
    ASSERT_EQ(page.images.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto ours = bounds_of(page.images[i].vertices);
        // The four values are left, top, right and bottom in page units; the turned image is
        // compared by its bounding box only.
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(ours[k], traced.images[i][k], 1e-3) << "image " << i;
    }
    // Every glyph quad holds its glyph's origin, give or take the field's margin around the
    // outline, and every glyph but the spaces has one.
    ASSERT_EQ(page.glyphs.size(), 11U);
    for (std::size_t i = 0; i < page.glyphs.size(); ++i) {
        const auto b = bounds_of(page.glyphs[i].vertices);
        const auto& [x, y] = traced.glyphs[i];
        // The origin is the pen position on the baseline, which can lie slightly outside the quad
        // around the outline, so containment is tested with some slack: a quad of 20 x 16 allows 5
        // on each side.
        const float margin = 0.25f * std::max(b[2] - b[0], b[3] - b[1]);
        EXPECT_TRUE(x >= b[0] - margin && x <= b[2] + margin && y >= b[1] - margin && y <= b[3] + margin)
            << "glyph " << i << " origin " << x << ", " << y;
    }
}

}  // namespace
}  // namespace qx::core::tessellation::testing
