// Pages that once drew wrongly, through the page renderer (the real load path and passes,
// validation on) at 96 dpi against the PDF library's draw device: a Type 3 font, tiling-pattern
// cells (a /BBox larger than the step, a pattern inside another pattern's cell, cell content
// overflowing its /BBox), and ColorDodge and ColorBurn at the extremes of their channels. A pixel
// counts as wrong when it differs by more than 96 on some channel from every library pixel within
// one pixel, which edges from 4 samples and exactly placed glyphs almost never do.

#include "../page_render.hpp"
#include "fixture_path.hpp"
#include "../transparency/pdf_writer.hpp"
#include "blend_reference.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace qx::core::passes::page_render {
namespace {

using testing::PdfWriter;

struct Drawn {
    PageImage page, reference;
};

class FixturePages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { renderer_ = new PageRenderer(); }
    static void TearDownTestSuite() {
        delete renderer_;
        renderer_ = nullptr;
    }
    void TearDown() override {
        const auto messages = renderer_->validation_messages();
        EXPECT_TRUE(messages.empty()) << messages.front();
    }

    static Drawn draw(const std::filesystem::path& path, std::uint64_t page) {
        Drawn out;
        EXPECT_TRUE(renderer_->load(path, {}, page));
        const auto box = renderer_->page_rect(page);
        EXPECT_TRUE(box) << box.error();
        if (!box) return out;
        auto drawn = renderer_->render(page, width_for_dpi(*box, 96));
        EXPECT_TRUE(drawn) << drawn.error();
        if (!drawn) return out;
        out.page = std::move(drawn->image);
        auto reference = reference_render(path, {}, page, out.page.width, out.page.height);
        EXPECT_TRUE(reference) << reference.error();
        if (reference) out.reference = std::move(*reference);
        return out;
    }

    static PageRenderer* renderer_;
};
PageRenderer* FixturePages::renderer_ = nullptr;

// How many pixels of `image` are near `colour` (within 64 on every channel).
std::size_t pixels_near(const PageImage& image, const std::array<int, 3>& colour) {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        bool near = true;
        for (int c = 0; c < 3; ++c) near = near && std::abs(int(image.rgba[i + c]) - colour[c]) <= 64;
        count += near ? 1 : 0;
    }
    return count;
}

// The library draws pattern cells as tiles snapped to whole pixels, so a few cell edges lie more
// than a pixel from the program's exact ones (225, 1,006 and 3,314 wrong pixels on tiling pages
// 1-3); the bounds lie well below what the faults cost (1,050, 53,506 and 42,854).
TEST_F(FixturePages, FixturePagesMatchTheDrawDevice) {
    const struct {
        const char* file;
        std::uint64_t page;
        double wrong_pixels;  // at most
        const char* what;
    } cases[] = {
        {"type3-font.pdf", 0, 20, "two lines of Type 3 glyphs (d1 squares in the text colour, red d0 triangles)"},
        {"tiling-pattern-cells.pdf", 0, 400, "cells whose /BBox is larger than the step, also along the left and bottom"},
        {"tiling-pattern-cells.pdf", 1, 2000, "a pattern in another pattern's cells, anchored to each cell"},
        {"tiling-pattern-cells.pdf", 2, 4500, "cell content clipped to the cell's /BBox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawn drawn = draw(fixture(c.file), c.page);
        ASSERT_GT(drawn.page.width, 0U);
        const double far = far_pixel_fraction(drawn.page, drawn.reference);
        EXPECT_LE(far * double(drawn.page.width) * drawn.page.height, c.wrong_pixels);
        // What the page shows in each colour is what the library shows, within edge pixels.
        for (const std::array<int, 3> colour : {std::array{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 128, 0}}) {
            const double ours = double(pixels_near(drawn.page, colour));
            const double library = double(pixels_near(drawn.reference, colour));
            EXPECT_NEAR(ours, library, 0.2 * library + 50)
                << "pixels near (" << colour[0] << ", " << colour[1] << ", " << colour[2] << ")";
        }
    }
}

// A blue source over red, green, black and white stripes leaves every stripe as it is under both
// modes (ISO 32000-2: ColorDodge keeps a channel at 0, ColorBurn a channel at 1), at alpha 1 and
// 0.5: rows from the top ColorDodge, ColorBurn, then both at 0.5. Each channel is checked against
// the stripe, the double-precision reference and the draw device.
TEST_F(FixturePages, ColorDodgeAndColorBurnKeepChannelsAtTheirExtremes) {
    using Rgb = std::array<double, 3>;
    constexpr double WIDTH = 96, HEIGHT = 96, CELL = 24;
    constexpr std::array<Rgb, 4> STRIPES{{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 1, 1}}};
    constexpr std::array<const char*, 2> MODES{"ColorDodge", "ColorBurn"};
    PdfWriter pdf(WIDTH, HEIGHT);
    std::string states, content;
    for (int row = 0; row < 4; ++row) {
        const double alpha = row < 2 ? 1.0 : 0.5;
        const std::string name = "G" + std::to_string(row);
        states += "/" + name + " " +
                  PdfWriter::ref(pdf.object("<< /Type /ExtGState /BM /" + std::string(MODES[row % 2]) + " /ca " +
                                            PdfWriter::number(alpha) + " >>")) +
                  " ";
        const double y = HEIGHT - (row + 1) * CELL;
        for (int column = 0; column < 4; ++column) {
            const Rgb& b = STRIPES[column];
            content += PdfWriter::number(b[0]) + " " + PdfWriter::number(b[1]) + " " + PdfWriter::number(b[2]) +
                       " rg " + PdfWriter::number(column * CELL) + " " + PdfWriter::number(y) + " " +
                       PdfWriter::number(CELL) + " " + PdfWriter::number(CELL) + " re f\n";
        }
        content += "q /" + name + " gs 0 0 1 rg 4 " + PdfWriter::number(y + 4) + " 88 16 re f Q\n";
    }
    const auto dir = std::filesystem::path(QX_BINARY_DIR) / "rendering_pages";
    std::filesystem::create_directories(dir);
    const auto path = dir / "dodge-burn-extremes.pdf";
    pdf.write(path, "<< /ExtGState << " + states + ">> >>", content);
    const Drawn drawn = draw(path, 0);
    ASSERT_GT(drawn.page.width, 0U);
    const auto at = [](const PageImage& image, double x, double y) {
        const auto px = std::uint32_t(x * image.width / WIDTH);
        const auto py = std::uint32_t((HEIGHT - y) * image.height / HEIGHT);
        const auto* p = &image.rgba[(std::size_t(py) * image.width + px) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    for (int row = 0; row < 4; ++row) {
        const double alpha = row < 2 ? 1.0 : 0.5;
        const int mode = 6 + row % 2;
        for (int column = 0; column < 4; ++column) {
            const Rgb& b = STRIPES[column];
            const auto want = core::testing::blend_reference::composite(mode, {b[0], b[1], b[2], 1},
                                                                        {0, 0, alpha, alpha});
            const double x = column * CELL + CELL / 2, y = HEIGHT - row * CELL - CELL / 2;
            const auto ours = at(drawn.page, x, y), library = at(drawn.reference, x, y);
            for (int c = 0; c < 3; ++c) {
                const std::string what = std::string(MODES[row % 2]) + " at alpha " + PdfWriter::number(alpha) +
                                         " over stripe " + std::to_string(column) + ", channel " + std::to_string(c);
                EXPECT_DOUBLE_EQ(want[c], b[c]) << what << ": reference";
                EXPECT_NEAR(ours[c], b[c] * 255, 2) << what;
                EXPECT_NEAR(ours[c], library[c], 2) << what << ": draw device";
            }
        }
    }
}

}  // namespace
}  // namespace qx::core::passes::page_render
