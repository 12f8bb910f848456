// Transparent pages through the page renderer (the real load path and passes, validation on) at
// 96 dpi, against the PDF library's draw device and, for the blend-mode grid, the double-precision
// reference: one-page PDFs the tests write (every mode over coloured backdrops at alphas 1 and
// 0.5; an image and text with /ca; groups isolated or not, knockout or not, with alpha, three
// levels deep, and the two knockout cases of nested non-isolated groups), then the corpus's
// transparency pages by PSNR. Interior pixels agree within 2/255 per nesting level.

#include "../page_render.hpp"
#include "blend_reference.hpp"
#include "pdf_writer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>

namespace qx::core::passes::page_render {
namespace {

namespace ref = core::testing::blend_reference;
using testing::PdfWriter;
using Rgb = std::array<double, 3>;

constexpr double PAGE_WIDTH = 192, PAGE_HEIGHT = 96;  // points: 256 × 128 pixels at 96 dpi
constexpr std::array<const char*, 16> MODES{"Normal",     "Multiply",  "Screen",     "Overlay",   "Darken",   "Lighten",
                                            "ColorDodge", "ColorBurn", "HardLight",  "SoftLight", "Difference",
                                            "Exclusion",  "Hue",       "Saturation", "Color",     "Luminosity"};

std::string rgb(const Rgb& c) {
    return PdfWriter::number(c[0]) + " " + PdfWriter::number(c[1]) + " " + PdfWriter::number(c[2]);
}
std::string rect(double x, double y, double w, double h) {
    return PdfWriter::number(x) + " " + PdfWriter::number(y) + " " + PdfWriter::number(w) + " " + PdfWriter::number(h) +
           " re f\n";
}

std::filesystem::path output(const char* name) {
    const auto dir = std::filesystem::path(QX_BINARY_DIR) / "transparency_pages";
    std::filesystem::create_directories(dir);
    return dir / name;
}

struct Drawn {
    PageImage page, reference;
};

class PageTransparency : public ::testing::Test {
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

    static Drawn draw(const std::filesystem::path& path, float dpi = 96) {
        Drawn out;
        EXPECT_TRUE(renderer_->load(path));
        const auto box = renderer_->page_rect(0);
        EXPECT_TRUE(box) << box.error();
        if (!box) return out;
        auto page = renderer_->render(0, width_for_dpi(*box, dpi));
        EXPECT_TRUE(page) << page.error();
        if (!page) return out;
        out.page = std::move(page->image);
        auto reference = reference_render(path, {}, 0, out.page.width, out.page.height);
        EXPECT_TRUE(reference) << reference.error();
        if (reference) out.reference = std::move(*reference);
        return out;
    }

    // The pixel at page point (x, y) (y up) of a 96 dpi image of the test page.
    static std::array<int, 3> at(const PageImage& image, double x, double y) {
        const auto px = std::uint32_t(x * image.width / PAGE_WIDTH);
        const auto py = std::uint32_t((PAGE_HEIGHT - y) * image.height / PAGE_HEIGHT);
        const auto* p = &image.rgba[(std::size_t(py) * image.width + px) * 4];
        return {p[0], p[1], p[2]};
    }

    static void expect_near(const std::array<int, 3>& got, const std::array<int, 3>& want, int tolerance,
                            const std::string& what) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
    }

    static PageRenderer* renderer_;
};
PageRenderer* PageTransparency::renderer_ = nullptr;

// 8 × 4 cells of 24 points: rows from the top modes 0-7 and 8-15 at alpha 1, then at 0.5; each
// cell an opaque backdrop of its column's colour under a square of its row's colour, 4 points in.
TEST_F(PageTransparency, EveryModeOverColouredBackdropsMatchesReferenceAndDrawDevice) {
    constexpr std::array<Rgb, 8> BACKDROPS{{{0.2, 0.6, 0.8}, {0.9, 0.3, 0.1}, {0.5, 0.5, 0.5}, {0.1, 0.8, 0.3},
                                            {0.7, 0.2, 0.9}, {0.3, 0.3, 0.7}, {0.8, 0.8, 0.2}, {0.4, 0.1, 0.6}}};
    constexpr std::array<Rgb, 2> SOURCES{{{0.8, 0.2, 0.4}, {0.3, 0.7, 0.9}}};
    PdfWriter pdf(PAGE_WIDTH, PAGE_HEIGHT);
    std::string states, content;
    for (int row = 0; row < 4; ++row) {
        const double alpha = row < 2 ? 1.0 : 0.5;
        for (int column = 0; column < 8; ++column) {
            const int mode = column + 8 * (row % 2);
            const std::string name = "G" + std::to_string(row) + "_" + std::to_string(column);
            states += "/" + name + " " +
                      PdfWriter::ref(pdf.object("<< /Type /ExtGState /BM /" + std::string(MODES[mode]) + " /ca " +
                                                PdfWriter::number(alpha) + " >>")) +
                      " ";
            const double x = column * 24, y = PAGE_HEIGHT - (row + 1) * 24;
            content += rgb(BACKDROPS[column]) + " rg\n" + rect(x, y, 24, 24);
            content += "q /" + name + " gs " + rgb(SOURCES[row % 2]) + " rg\n" + rect(x + 4, y + 4, 16, 16) + "Q\n";
        }
    }
    const auto path = output("modes.pdf");
    pdf.write(path, "<< /ExtGState << " + states + ">> >>", content);
    const auto drawn = draw(path);
    ASSERT_GT(drawn.page.width, 0u);
    const auto byte = [](double v) { return std::round(v * 255) / 255; };
    for (int row = 0; row < 4; ++row) {
        const double alpha = row < 2 ? 1.0 : 0.5;
        for (int column = 0; column < 8; ++column) {
            const int mode = column + 8 * (row % 2);
            const auto& b = BACKDROPS[column];
            const auto& s = SOURCES[row % 2];
            const auto want = ref::composite(mode, {byte(b[0]), byte(b[1]), byte(b[2]), 1},
                                             {byte(s[0]) * alpha, byte(s[1]) * alpha, byte(s[2]) * alpha, alpha});
            const double x = column * 24 + 12, y = PAGE_HEIGHT - row * 24 - 12;
            const std::string what = std::string(MODES[mode]) + " at alpha " + PdfWriter::number(alpha);
            const std::array<int, 3> reference{int(std::lround(want[0] * 255)), int(std::lround(want[1] * 255)),
                                               int(std::lround(want[2] * 255))};
            expect_near(at(drawn.page, x, y), reference, 2, what + " against the reference");
            // The library's SoftLight lies up to 3/255 from the reference on these colours.
            expect_near(at(drawn.page, x, y), at(drawn.reference, x, y), mode == 9 ? 3 : 2, what + " against the draw device");
        }
    }
    std::printf("blend modes page: %.2f dB\n", psnr(drawn.page, drawn.reference));
}

// Groups over a blue-grey backdrop, each in its own 24-point column; every scene's regions are
// probed at their centres against the draw device, 2/255 per nesting level.
TEST_F(PageTransparency, GroupsMatchTheDrawDevice) {
    PdfWriter pdf(PAGE_WIDTH, PAGE_HEIGHT);
    const int half = pdf.object("<< /Type /ExtGState /ca 0.5 >>");
    const int half_multiply = pdf.object("<< /Type /ExtGState /ca 0.5 /BM /Multiply >>");
    const std::string states = "<< /ExtGState << /H " + PdfWriter::ref(half) + " /M " + PdfWriter::ref(half_multiply) + " >> ";
    // Two overlapping half-alpha squares (red, then green multiplied) in the column at x.
    const auto pair = [](double x) {
        return "q /H gs 1 0 0 rg " + rect(x + 2, 40, 14, 30) + "Q q /M gs 0 1 0 rg " + rect(x + 8, 40, 14, 30) + "Q\n";
    };
    struct Probe {
        double x, y;
        int levels;
        std::string what;
    };
    std::vector<Probe> probes;
    std::string xobjects, content = "0.2 0.6 0.8 rg " + rect(0, 0, PAGE_WIDTH, PAGE_HEIGHT);
    int next = 0;
    const auto place = [&](int form, const std::string& before = "") {
        const std::string name = "X" + std::to_string(next++);
        xobjects += "/" + name + " " + PdfWriter::ref(form) + " ";
        content += "q " + before + "/" + name + " Do Q\n";
    };
    const std::string bbox = "0 0 192 96";
    // Columns 0-3: isolated or not × knockout or not.
    for (int i = 0; i < 4; ++i) {
        const double x = i * 24;
        const std::string group = std::string("/I ") + (i & 1 ? "true" : "false") + " /K " + (i & 2 ? "true" : "false");
        place(pdf.form(bbox, group, states + ">>", pair(x)));
        for (const auto& [dx, part] : {std::pair{5.0, "first"}, {12.0, "overlap"}, {19.0, "second"}}) {
            probes.push_back({x + dx, 55, 1, group + " " + part});
        }
    }
    // Column 4: group alpha 0.5 over an opaque red square.
    place(pdf.form(bbox, "/I false /K false", "<< >>", "1 0 0 rg " + rect(98, 40, 20, 30)), "/H gs ");
    probes.push_back({108, 55, 1, "group alpha"});
    // Column 5: three levels, alpha 0.5 each, the middle one isolated, over an opaque red square.
    const int inner = pdf.form(bbox, "/I false /K false", "<< >>", "1 0 0 rg " + rect(122, 40, 20, 30));
    const int middle = pdf.form(bbox, "/I true /K false", states + "/XObject << /In " + PdfWriter::ref(inner) + " >> >>",
                                "q /H gs /In Do Q");
    place(pdf.form(bbox, "/I false /K false", states + "/XObject << /Mid " + PdfWriter::ref(middle) + " >> >>",
                   "q /H gs /Mid Do Q"),
          "/H gs ");
    probes.push_back({132, 55, 3, "three levels"});
    // Column 6: a knockout group with an opaque blue square, then a non-isolated group holding a
    // half-alpha red square over it.
    const int child = pdf.form(bbox, "/I false /K false", states + ">>", "q /H gs 1 0 0 rg " + rect(146, 40, 20, 30) + "Q");
    place(pdf.form(bbox, "/I false /K true", states + "/XObject << /C " + PdfWriter::ref(child) + " >> >>",
                   "0 0 1 rg " + rect(146, 40, 20, 30) + "/C Do"));
    probes.push_back({156, 55, 2, "non-isolated group in a knockout group"});
    // Column 7: a knockout group whose only element is a non-isolated group of two overlapping
    // half-alpha squares.
    const int pair_group = pdf.form(bbox, "/I false /K false", states + ">>", pair(168));
    place(pdf.form(bbox, "/I false /K true", "<< /XObject << /P " + PdfWriter::ref(pair_group) + " >> >>", "/P Do"));
    probes.push_back({180, 55, 2, "overlap of a group in a knockout group"});
    probes.push_back({173, 55, 2, "first of a group in a knockout group"});

    const auto path = output("groups.pdf");
    pdf.write(path, states + "/XObject << " + xobjects + ">> >>", content);
    const auto drawn = draw(path);
    ASSERT_GT(drawn.page.width, 0u);
    for (const auto& p : probes) {
        expect_near(at(drawn.page, p.x, p.y), at(drawn.reference, p.x, p.y), 2 * p.levels, p.what);
    }
    expect_near(at(drawn.page, 100, 10), {51, 153, 204}, 1, "backdrop");
    std::printf("groups page: %.2f dB\n", psnr(drawn.page, drawn.reference));
}

// An image (2 × 2 texels, one colour) and text drawn at /ca 0.5.
TEST_F(PageTransparency, ImageAndTextWithConstantAlphaMatchTheDrawDevice) {
    PdfWriter pdf(PAGE_WIDTH, PAGE_HEIGHT);
    const int half = pdf.object("<< /Type /ExtGState /ca 0.5 >>");
    const int font = pdf.object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const std::string content = "0.2 0.6 0.8 rg " + rect(0, 0, PAGE_WIDTH, PAGE_HEIGHT) +
                                "q /H gs 48 0 0 48 12 24 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID "
                                "CC3366CC3366CC3366CC3366> EI Q\n"
                                "q /H gs 0.9 0.1 0.1 rg BT /F1 48 Tf 80 30 Td (Hex) Tj ET Q\n";
    const auto path = output("image_text.pdf");
    pdf.write(path, "<< /ExtGState << /H " + PdfWriter::ref(half) + " >> /Font << /F1 " + PdfWriter::ref(font) + " >> >>",
              content);
    const auto drawn = draw(path);
    ASSERT_GT(drawn.page.width, 0u);
    expect_near(at(drawn.page, 36, 48), at(drawn.reference, 36, 48), 2, "image interior");
    const double db = psnr(drawn.page, drawn.reference);
    std::printf("image and text page: %.2f dB\n", db);
    EXPECT_GE(db, 28.0);
}

// The corpus's transparency pages by PSNR against the draw device.
TEST_F(PageTransparency, CorpusTransparencyPagesMatchTheDrawDevice) {
    for (const char* name : {"transparency_groups.pdf", "transparency_example.pdf"}) {
        const auto drawn = draw(std::filesystem::path(QX_SHARED_DIR) / "corpus" / name);
        ASSERT_GT(drawn.page.width, 0u) << name;
        const double db = psnr(drawn.page, drawn.reference);
        std::printf("%s page 1: %.2f dB\n", name, db);
        EXPECT_GE(db, 30.0) << name;
    }
}

}  // namespace
}  // namespace qx::core::passes::page_render
