// Strokes drawn through stroke_sampled_path and rasterised at pixel centres match MuPDF's own
// rasteriser (mutool draw, anti-aliasing off) on small hand-made pages, within one pixel of an
// edge.
#include "../tess/fill_fixture.hpp"
#include "qx_tess/path_sampler.hpp"
#include "qx_tess/solid_flush.hpp"
#include "qx_tess/stroke_path.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qx::tess {
namespace {

// Serves as both the page size in PDF units and the raster size in pixels; the two agree because
// mutool draws at 72 dpi.
constexpr int PAGE_SIZE = 100;

struct Case {
    const char* name;
    StrokeOptions options;
    std::vector<float> dashes;
    std::vector<Point> points;
    bool closed;
};

// The cap and join codes are written as they stand, so they must mean the same in StrokeOptions as
// in the PDF operators J and j. The case with a phase gives "4 w 1 J 1 j 10 M [9 5 ] 7 d 15 20 m
// 80 20 l 50 80 l S".
std::string content_of(const Case& c) {
    std::ostringstream out;
    out << c.options.line_width << " w " << c.options.start_cap << " J " << c.options.line_join << " j "
        << c.options.miter_limit << " M [";
    for (float d : c.dashes) out << d << ' ';
    out << "] " << c.options.dash_phase << " d ";
    for (std::size_t i = 0; i < c.points.size(); ++i) out << c.points[i].x << ' ' << c.points[i].y << (i ? " l " : " m ");
    out << (c.closed ? "h S" : "S");
    return out.str();
}

// A one-page PDF whose page draws `content`.
void write_pdf(const std::filesystem::path& file, const std::string& content) {
    // An object's number is its position plus one, and the references 2 0 R, 3 0 R and 4 0 R rely
    // on this order.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(PAGE_SIZE) + " " + std::to_string(PAGE_SIZE) +
            "] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset must be taken before the text is appended, because the xref table points at
        // the start of "N 0 obj".
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The count is 5 for four objects, since entry 0 heads the free list.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        // Each xref entry has to be exactly 20 bytes: 10 digits, a space, 5 digits, a space, the
        // letter, a space and the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    // Binary mode keeps the newlines one byte long, so the offsets stay right. The temporary
    // stream closes at the end of the statement, before mutool opens the file.
    std::ofstream(file, std::ios::binary) << pdf;
}

// The page as ink (true) per pixel, from mutool's grey-level PGM, or empty when it failed.
std::vector<bool> mutool_raster(const std::filesystem::path& pdf, const std::filesystem::path& pgm) {
    const std::string command = "mutool draw -q -r 72 -A 0 -c gray -o '" + pgm.string() + "' '" + pdf.string() + "' 1";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Skips the single whitespace byte between the header and the pixels; otherwise the raster
    // would be shifted by one pixel.
    in.get();
    if (magic != "P5" || width != PAGE_SIZE || height != PAGE_SIZE) return {};
    std::vector<bool> ink(PAGE_SIZE * PAGE_SIZE);
    for (int i = 0; i < PAGE_SIZE * PAGE_SIZE; ++i) ink[i] = static_cast<unsigned char>(in.get()) < 128;
    return ink;
}

// Takes the same user-space points as content_of and returns rows from the top down, as the PGM
// has them, so both rasters can be compared index by index.
std::vector<bool> our_raster(const Case& c) {
    Arena arena = Arena::with_chunk(4096);
    ClipState state(arena);
    // Maps y to 100 - y: the point (15, 20) lands at (15, 80).
    const Matrix ctm{1, 0, 0, -1, 0, float(PAGE_SIZE)};  // PDF user space to pixels, y down
    PathSampler sampler(state, ctm, false);
    for (std::size_t i = 0; i < c.points.size(); ++i) {
        if (i == 0) {
            sampler.moveto(c.points[i].x, c.points[i].y);
        } else {
            sampler.lineto(c.points[i].x, c.points[i].y);
        }
    }
    if (c.closed) sampler.closepath();
    StrokeOptions options = c.options;
    // options only points at the dash array, which belongs to the case and outlives the call.
    options.dashes = c.dashes.data();
    options.dash_count = int(c.dashes.size());
    stroke_sampled_path(state, options, ctm, Matrix{}, false);
    ClipState clip(arena);
    const auto g = tessellate_solid_batch(state, clip, {0, 0, 0, 1}, 0, 0, arena);
    std::vector<bool> ink(PAGE_SIZE * PAGE_SIZE);
    // No geometry counts as a blank page.
    if (!g) return ink;
    for (int y = 0; y < PAGE_SIZE; ++y) {
        for (int x = 0; x < PAGE_SIZE; ++x) ink[y * PAGE_SIZE + x] = testing::coverage_at(*g, x + 0.5, y + 0.5) > 0;
    }
    return ink;
}

// Pixels that differ and have no pixel of the other value within one pixel in either raster.
int mismatches(const std::vector<bool>& a, const std::vector<bool>& b) {
    // The pixel itself is among the nine looked at, and neighbours beyond the page are skipped.
    auto near_value = [](const std::vector<bool>& img, int x, int y, bool value) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < PAGE_SIZE && ny < PAGE_SIZE && img[ny * PAGE_SIZE + nx] == value) return true;
            }
        }
        return false;
    };
    int count = 0;
    for (int y = 0; y < PAGE_SIZE; ++y) {
        for (int x = 0; x < PAGE_SIZE; ++x) {
            const bool va = a[y * PAGE_SIZE + x], vb = b[y * PAGE_SIZE + x];
            // A difference counts only when both rasters are uniform, with opposite values, over
            // the 3 by 3 block around the pixel. An edge shifted by one pixel is therefore
            // forgiven.
            if (va != vb && !near_value(a, x, y, vb) && !near_value(b, x, y, va)) ++count;
        }
    }
    return count;
}

TEST(DrawDevice, StrokesMatchMuPdfsRasteriser) {
    if (std::system("command -v mutool > /dev/null 2>&1") != 0) GTEST_SKIP() << "mutool (mupdf-tools) is missing";
    const std::vector<Point> corner = {{15, 20}, {80, 20}, {50, 80}};
    const std::vector<Point> square_corner = {{20, 20}, {80, 20}, {80, 80}};
    // At a right angle the miter is 1 / sin(45°) = 1.414 line widths long, so limit 1.4 bevels and
    // 1.5 keeps the tip. Width 24 makes that tip much larger than the one-pixel tolerance.
    const std::vector<Case> cases = {
        {"miter join, butt caps", {0, 0, 8, 10}, {}, corner, false},
        {"round join, round caps", {1, 1, 8, 10}, {}, corner, false},
        {"bevel join, square caps", {2, 2, 8, 10}, {}, corner, false},
        {"miter limit 1.4 bevels a right angle", {0, 0, 24, 1.4f}, {}, square_corner, false},
        {"miter limit 1.5 mitres it", {0, 0, 24, 1.5f}, {}, square_corner, false},
        {"closed triangle", {0, 0, 6, 10}, {}, corner, true},
        {"dashes", {0, 0, 4, 10}, {9, 5}, corner, false},
        {"dashes with a phase, round caps", {1, 1, 4, 10, 7}, {9, 5}, corner, false},
        {"odd dash pattern, square caps", {2, 0, 3, 10}, {6}, square_corner, false},
    };
    const auto dir = std::filesystem::path(QX_BINARY_DIR) / "qx_tess_draw_device_test";
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        const auto pdf = dir / "page.pdf";
        write_pdf(pdf, content_of(c));
        const std::vector<bool> reference = mutool_raster(pdf, dir / "page.pgm");
        // Stops here when mutool failed, as mismatches would index into an empty vector.
        ASSERT_EQ(reference.size(), std::size_t(PAGE_SIZE * PAGE_SIZE)) << c.name << ": mutool draw failed";
        const std::vector<bool> ours = our_raster(c);
        int ink = 0;
        for (bool b : reference) ink += b;
        // Keeps two nearly blank rasters from passing as a match.
        EXPECT_GT(ink, 100) << c.name;
        EXPECT_EQ(mismatches(reference, ours), 0) << c.name << " (" << content_of(c) << ")";
    }
}

}  // namespace
}  // namespace qx::tess
