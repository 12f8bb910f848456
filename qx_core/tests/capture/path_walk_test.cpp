// Library paths through the path walk into the tessellator: the sampler's view of a walked path,
// and whole pages of fills and strokes (joins, caps, dashes, curves, hairlines) rasterised from our
// fill and line meshes against the library's own draw device.
#include "../../../qx_tess/tests/tess/fill_fixture.hpp"
#include "../../../qx_tess/tests/tess/panic_expect.hpp"
#include "capture/path_walk.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/document.hpp"
#include "qx_mupdf/guarded_calls.h"
#include "qx_tess/line_flush.hpp"
#include "qx_tess/solid_flush.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qx::core::capture {
namespace {

// Side of the test page in PDF units and of both rasters in pixels, so one pixel is one unit. It
// has to agree with the MediaBox written by pdf_of.
constexpr int PAGE = 100;

// A one-page PDF of the given content; the library rebuilds the missing cross-reference table.
std::string pdf_of(const std::string& content) {
    // Length is the size of the content alone; the newline written before endstream is not part of
    // it.
    return "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
           "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
           "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R>> endobj\n"
           "4 0 obj <</Length " +
           std::to_string(content.size()) + ">> stream\n" + content +
           "\nendstream endobj\ntrailer <</Root 1 0 R>>\n%%EOF\n";
}

// The document handle and the caller's temporary PDF string are both gone when the page is run, so
// the returned page has to stand without them.
mupdf::Page load_first_page(const std::string& pdf) {
    auto document = mupdf::open_document_from_memory(std::as_bytes(std::span(pdf.data(), pdf.size())), "pdf");
    EXPECT_TRUE(document.has_value());
    auto page = mupdf::load_page(*document, 0);
    EXPECT_TRUE(page.has_value());
    return std::move(*page);
}

tess::Matrix matrix_of(fz_matrix m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

// A device that hands every fill and stroke to the path walk, as the capture jobs do.
struct WalkDevice {
    // Must stay the first member: the library allocates and passes around an fz_device pointer,
    // and the callbacks cast that pointer back to WalkDevice.
    fz_device super;
    // Borrowed from our_raster, which sets it before the page runs; the callbacks dereference it
    // without a check.
    tess::ClipState* state;
};

// Passes on the geometry and ignores colour and alpha, since the rasters compare ink against no
// ink.
void device_fill(fz_context*, fz_device* device, const fz_path* path, int even_odd, fz_matrix ctm, fz_colorspace*,
                 const float*, float, fz_color_params) {
    // The caller is C code that handles its own errors with longjmp, so no C++ exception may
    // unwind through it. Anything raised becomes a test failure here and the page run goes on.
    try {
        fill_path(*reinterpret_cast<WalkDevice*>(device)->state, path, even_odd != 0, matrix_of(ctm), false);
    } catch (...) {
        ADD_FAILURE() << "fill_path raised";
    }
}

void device_stroke(fz_context*, fz_device* device, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                   fz_colorspace*, const float*, float, fz_color_params) {
    // Same barrier as in device_fill: a throw has to end before it reaches the library's frames.
    try {
        stroke_path(*reinterpret_cast<WalkDevice*>(device)->state, path, *stroke, matrix_of(ctm), {1, 0, 0, 1}, {0, 0},
                    false);
    } catch (...) {
        ADD_FAILURE() << "stroke_path raised";
    }
}

// Ink per pixel from our meshes: triangles covering the pixel centre, or a line segment passing
// within half a pixel of it.
std::vector<bool> our_raster(const mupdf::Page& page) {
    // Both clip states below and the two tessellation calls work on this one arena, so it is
    // declared first and outlives them.
    tess::Arena arena = tess::Arena::with_chunk(4096);
    tess::ClipState clip(arena);
    // The clip is the whole page, so it cuts nothing inside the raster; the stroke running from x
    // = -20 to x = 120 does cross it.
    const std::vector<tess::Point> rect = {{0, 0}, {PAGE, 0}, {PAGE, PAGE}, {0, PAGE}};
    // Filled triangles and hairline segments come from separate tessellators, so the page
    // rectangle is entered as a clip contour in both.
    clip.solid.rules.push(tess::WindingRule{tess::nonzero_rule, 0, 1, 0});
    tess::SolidTessellator::add_contour(clip.solid, rect, 0);
    clip.line.rules.push(tess::WindingRule{tess::nonzero_rule, 0, 1, 0});
    tess::LineTessellator::add_contour(clip.line, rect, 0);
    tess::ClipState pending(arena);
    // The page's contours are collected on top of a copy of the clip; the untouched original is
    // passed beside it when the batches are tessellated.
    tess::copy_clip_state(pending, clip, arena);

    fz_context* ctx = mupdf::thread_context();
    auto* device = reinterpret_cast<WalkDevice*>(fz_new_device_of_size(ctx, sizeof(WalkDevice)));
    // Fills and strokes are the two callbacks set. The library skips a callback left null, so
    // other drawing operations on a page would leave no ink in this raster.
    device->super.fill_path = device_fill;
    device->super.stroke_path = device_stroke;
    device->state = &pending;
    ErrorRecord* error = nullptr;
    guarded_page_run(ctx, page.get(), &device->super, &fz_identity, nullptr, &error);
    EXPECT_EQ(error, nullptr);
    if (error) (void)mupdf::error_from_record(error);
    // The library expects a device to be closed before its last reference is dropped, and warns
    // otherwise.
    fz_close_device(ctx, &device->super);
    fz_drop_device(ctx, &device->super);

    // Runs after the page, when all contours have been collected. Either result may be empty, for
    // instance on a page with no hairlines, and the loops below treat that as no ink.
    const auto solid = tess::tessellate_solid_batch(pending, clip, {0, 0, 0, 1}, 0, 1, arena);
    const auto lines = tess::tessellate_line_batch(pending, clip, {0, 0, 0, 1}, 0, 1, arena);
    std::vector<bool> ink(PAGE * PAGE);
    for (int y = 0; y < PAGE; ++y) {
        for (int x = 0; x < PAGE; ++x) {
            // Pixels are sampled at their centre, so pixel (3, 7) is tested at (3.5, 7.5).
            const double px = x + 0.5, py = y + 0.5;
            bool on = solid && tess::testing::coverage_at(*solid, px, py) > 0;
            // Indices come in pairs, one pair for each segment. The loop is skipped when a
            // triangle already covers the pixel and stops at the first segment that hits.
            for (std::size_t i = 0; lines && !on && i + 1 < lines->indices.size(); i += 2) {
                const auto& a = lines->vertices[lines->indices[i]];
                const auto& b = lines->vertices[lines->indices[i + 1]];
                const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
                const double length2 = dx * dx + dy * dy;
                // Position of the nearest point along the segment, from 0 at a to 1 at b. For a
                // segment from (0, 0) to (10, 0) and the centre (12.5, 0.5) it is 125 / 100 =
                // 1.25, clamped to 1, so the distance is taken to the end point. A zero-length
                // segment uses 0 to avoid dividing by zero.
                const double s = length2 > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / length2, 0.0, 1.0) : 0;
                // The limit is inclusive: the centre (4.5, 0.5) lies exactly 0.5 from a segment
                // along y = 0 and counts as ink.
                on = std::hypot(px - (a.x + s * dx), py - (a.y + s * dy)) <= 0.5;
            }
            ink[y * PAGE + x] = on;
        }
    }
    return ink;
}

// Ink per pixel from the library's draw device, anti-aliasing off.
std::vector<bool> library_raster(const mupdf::Page& page) {
    fz_context* ctx = mupdf::thread_context();
    // The level belongs to the thread's context, which other tests share, so it is saved here and
    // put back before returning.
    const int aa = fz_aa_level(ctx);
    fz_set_aa_level(ctx, 0);
    fz_pixmap* pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_gray(ctx), fz_make_irect(0, 0, PAGE, PAGE), nullptr, 0);
    // The page paints no background of its own. Starting from white lets the default black ink
    // stand out in the threshold below.
    fz_clear_pixmap_with_value(ctx, pixmap, 255);
    fz_device* device = fz_new_draw_device(ctx, fz_identity, pixmap);
    ErrorRecord* error = nullptr;
    guarded_page_run(ctx, page.get(), device, &fz_identity, nullptr, &error);
    EXPECT_EQ(error, nullptr);
    if (error) (void)mupdf::error_from_record(error);
    // Closing finishes the drawing, so it comes before the samples are read.
    fz_close_device(ctx, device);
    fz_drop_device(ctx, device);
    std::vector<bool> ink(PAGE * PAGE);
    const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
    // Rows are addressed by the pixmap's own stride, while the ink vector is packed at PAGE
    // entries a row.
    const int stride = fz_pixmap_stride(ctx, pixmap);
    for (int y = 0; y < PAGE; ++y) {
        for (int x = 0; x < PAGE; ++x) ink[y * PAGE + x] = samples[y * stride + x] < 128;
    }
    fz_drop_pixmap(ctx, pixmap);
    fz_set_aa_level(ctx, aa);
    return ink;
}

// Inked pixels of either raster with no inked pixel within one pixel in the other (so a missing or
// stray hairline counts, and edges may differ by a pixel).
int mismatches(const std::vector<bool>& a, const std::vector<bool>& b) {
    // Looks at the pixel and its eight neighbours. The bounds are tested before indexing, so the
    // corner (0, 0) checks just four pixels instead of wrapping into another row.
    auto near_ink = [](const std::vector<bool>& img, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < PAGE && ny < PAGE && img[ny * PAGE + nx]) return true;
            }
        }
        return false;
    };
    int count = 0;
    for (int i = 0; i < PAGE * PAGE; ++i) {
        const int x = i % PAGE, y = i / PAGE;
        // A pixel inked in both rasters can't count, as each search finds the other at offset 0.
        // Ink at (50, 50) in one raster is matched by ink anywhere from (49, 49) to (51, 51) in
        // the other.
        if ((a[i] && !near_ink(b, x, y)) || (b[i] && !near_ink(a, x, y))) ++count;
    }
    return count;
}

TEST(PathWalk, PagesMatchTheLibrarysDrawDevice) {
    struct Case {
        const char* name;
        const char* content;
    };
    const std::vector<Case> cases = {
        {"miter join, butt caps", "8 w 0 J 0 j 10 M 15 20 m 80 20 l 50 80 l S"},
        {"round join and caps", "8 w 1 J 1 j 15 20 m 80 20 l 50 80 l S"},
        {"bevel join, square caps", "8 w 2 J 2 j 15 20 m 80 20 l 50 80 l S"},
        {"miter limit cuts a sharp join", "6 w 0 j 1.5 M 10 20 m 90 30 l 10 40 l S"},
        {"dashes with a phase", "5 w 2 J [12 6] 4 d 10 50 m 90 50 l 90 90 l S"},
        {"closed dashed square", "3 w [7 3 1 3] 0 d 20 20 m 80 20 l 80 80 l 20 80 l h S"},
        {"curve", "4 w 10 10 m 90 10 10 90 90 90 c S"},
        {"hairlines", "0 w 10 10 m 90 80 l 20 90 l 5 60 l S"},
        {"thin slanted stroke", "0.3 w 10 15 m 90 35 l S"},
        {"dashed hairline", "0 w [8 4] 0 d 10 70 m 90 75 l S"},
        {"even-odd fill", "10 10 m 90 10 l 90 90 l 10 90 l h 30 30 m 70 30 l 70 70 l 30 70 l h f*"},
        {"stroke off the page", "6 w -20 50.25 m 120 60.25 l S"},
    };
    for (const Case& c : cases) {
        // The same page object is run twice, once through each device, so both rasters come from
        // identical content.
        const mupdf::Page page = load_first_page(pdf_of(c.content));
        const auto ours = our_raster(page);
        const auto library = library_raster(page);
        int inked = 0;
        for (bool v : library) inked += v ? 1 : 0;
        // Two blank rasters would also agree, so the library must have drawn something before the
        // comparison means anything.
        EXPECT_GT(inked, 20) << c.name;
        EXPECT_EQ(mismatches(ours, library), 0) << c.name;
    }
}

TEST(PathWalk, SamplerAndStrokeStateFromTheLibrary) {
    fz_context* ctx = mupdf::thread_context();
    ErrorRecord* error = nullptr;
    fz_path* path = guarded_path_new(ctx, &error);
    ASSERT_NE(path, nullptr);
    // A closed triangle of three points, then an open line of two, giving one subpath of each
    // kind.
    guarded_path_moveto(ctx, path, 0, 0, &error);
    guarded_path_lineto(ctx, path, 10, 0, &error);
    guarded_path_lineto(ctx, path, 10, 10, &error);
    guarded_path_close(ctx, path, &error);
    guarded_path_moveto(ctx, path, 20, 20, &error);
    guarded_path_lineto(ctx, path, 30, 20, &error);
    ASSERT_EQ(error, nullptr);
    // The flat-packed copy the capture device stores walks the same.
    std::vector<std::uint8_t> packed(guarded_path_pack_flat(ctx, nullptr, 0, path, &error));
    // The call above, with a null buffer, returned the size needed; this one writes the path and
    // has to report the same size.
    ASSERT_EQ(guarded_path_pack_flat(ctx, packed.data(), packed.size(), path, &error), packed.size());
    // A view into the vector's bytes. It is valid while packed lives and is never dropped through
    // the library, unlike path.
    const auto* flat = reinterpret_cast<const fz_path*>(packed.data());

    for (const fz_path* walked : {static_cast<const fz_path*>(path), flat}) {
        tess::Arena arena = tess::Arena::with_chunk(4096);
        tess::ClipState state(arena);
        // The matrix maps x to 2x + 1. With the last argument true the stored points are mapped,
        // so the second point (10, 0) gets x = 2 * 10 + 1 = 21.
        ASSERT_TRUE(walk_path(state, walked, tess::Matrix{2, 0, 0, 2, 1, 0}, true).has_value());
        ASSERT_EQ(state.subpaths.size(), 2u);
        EXPECT_EQ(state.subpaths[0].end, 3u);
        EXPECT_TRUE(state.subpaths[0].closed);
        EXPECT_EQ(state.subpaths[1].end, 5u);
        EXPECT_FALSE(state.subpaths[1].closed);
        EXPECT_EQ(state.points[1].x, 21.0f) << "device space: mapped";
        // Path space keeps the points.
        tess::ClipState kept(arena);
        ASSERT_TRUE(walk_path(kept, walked, tess::Matrix{2, 0, 0, 2, 1, 0}, false).has_value());
        EXPECT_EQ(kept.points[1].x, 10.0f);
    }
    // Dropped after the loop, because its first round walks this very path.
    fz_drop_path(ctx, path);

    fz_stroke_state stroke{};
    stroke.start_cap = FZ_LINECAP_ROUND;
    stroke.end_cap = FZ_LINECAP_SQUARE;
    stroke.linejoin = FZ_LINEJOIN_BEVEL;
    // Width, miter limit and dash phase get the different values 3, 4 and 2, so a mix-up among
    // them would show below.
    stroke.linewidth = 3;
    stroke.miterlimit = 4;
    stroke.dash_phase = 2;
    stroke.dash_len = 2;
    stroke.dash_list[0] = 5;
    stroke.dash_list[1] = 1;
    const tess::StrokeOptions options = stroke_options(stroke);
    // The caps and join arrive as plain numbers: round cap is 1 and bevel join is 2.
    EXPECT_EQ(options.start_cap, 1);
    EXPECT_EQ(options.line_join, 2);
    EXPECT_EQ(options.line_width, 3.0f);
    EXPECT_EQ(options.miter_limit, 4.0f);
    EXPECT_EQ(options.dash_phase, 2.0f);
    EXPECT_EQ(options.dash_count, 2);
    EXPECT_EQ(options.dashes[1], 1.0f);
}

TEST(PathWalk, BrokenInvariantInACallbackComesOutAfterTheLibrary) {
    // A stored path whose first command is a line: the sampler panics inside the library's walk;
    // the panic must come out of walk_path, not unwind through the library's frames.
    fz_context* ctx = mupdf::thread_context();
    ErrorRecord* error = nullptr;
    fz_path* path = guarded_path_new(ctx, &error);
    guarded_path_moveto(ctx, path, 1, 1, &error);
    guarded_path_lineto(ctx, path, 5, 1, &error);
    ASSERT_EQ(error, nullptr);
    std::vector<std::uint8_t> packed(guarded_path_pack_flat(ctx, nullptr, 0, path, &error));
    ASSERT_EQ(guarded_path_pack_flat(ctx, packed.data(), packed.size(), path, &error), packed.size());
    // The packed bytes are a separate copy, so the original can go before they are altered and
    // walked.
    fz_drop_path(ctx, path);
    // The command bytes sit at the end of the packed form, here 'M' then 'L', so the move is the
    // last but one. The check stops the test if that layout changes, before an unrelated byte is
    // overwritten.
    ASSERT_EQ(packed[packed.size() - 2], 'M');
    // A move and a line both take one point, so the coordinates still fit the commands and the
    // missing move is the sole fault.
    packed[packed.size() - 2] = 'L';

    tess::Arena arena = tess::Arena::with_chunk(4096);
    tess::ClipState state(arena);
    const auto message = tess::testing::panic_message([&] {
        (void)walk_path(state, reinterpret_cast<const fz_path*>(packed.data()), tess::Matrix{}, true);
    });
    EXPECT_EQ(message.value_or(""), "a path segment before any move");
    // The context is still usable.
    fz_path* after = guarded_path_new(ctx, &error);
    EXPECT_NE(after, nullptr);
    fz_drop_path(ctx, after);
}

}  // namespace
}  // namespace qx::core::capture
