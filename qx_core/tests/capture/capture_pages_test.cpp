// Pages made here run through the changed library into the capture device: optional-content
// layers and tiling patterns.
#include "capture/capture_device.hpp"

#include "capture_device_support.hpp"
#include "document/document.hpp"
#include "document/loader_messages.hpp"
#include "qx_mupdf/layers.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace qx::core::capture {
namespace {

using testing::Capture;
using testing::make_pdf;

mupdf::DocumentHandle open_pdf(const std::string& pdf) {
    auto document = mupdf::open_document_from_memory(
        std::as_bytes(std::span(pdf.data(), pdf.size())), "application/pdf");
    EXPECT_TRUE(document.has_value());
    return std::move(*document);
}

// Runs every page's contents through the device.
void run_pages(Capture& capture, const mupdf::DocumentHandle& document) {
    const auto pages = mupdf::page_count(document);
    ASSERT_TRUE(pages.has_value());
    for (std::int32_t number = 0; number < *pages; ++number) {
        auto page = mupdf::load_page(document, number);
        ASSERT_TRUE(page.has_value());
        aim_at_page(capture.device, static_cast<std::uint64_t>(number), {0, 0, 100, 100});
        ErrorRecord* error = nullptr;
        guarded_page_run(mupdf::thread_context(), page->get(), capture.device, &fz_identity, nullptr, &error);
        EXPECT_EQ(error, nullptr);
        end_run(capture.device);
    }
}

std::size_t fills(const Capture& capture) {
    std::size_t count = 0;
    for (const CaptureCommand* command : capture.commands()) count += std::holds_alternative<command::FillPath>(*command);
    return count;
}

// Two groups, A (named in Arabic) shown and B hidden by the default configuration, and a
// membership dictionary over both. Page 1 draws in A, in a tag that is no group, in B, in the
// membership, opens A around nothing, draws outside, then shows a form whose own optional content
// is B; page 2 draws in A again.
std::string layered_pdf() {
    const std::string properties =
        "/Resources << /Properties << /a 5 0 R /b 6 0 R /m 8 0 R >> /XObject << /X 10 0 R >> >>";
    return make_pdf({
        {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /Order [5 0 R 6 0 R] "
         "/OFF [6 0 R] >> >> >>",
         ""},
        {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", ""},
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 7 0 R " + properties + " >>", ""},
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 9 0 R " + properties + " >>", ""},
        {"<< /Type /OCG /Name <FEFF063906310628064A> >>", ""},
        {"<< /Type /OCG /Name (Hidden) >>", ""},
        {"", "/OC /a BDC 0 0 10 10 re f EMC /Span <<>> BDC 10 0 10 10 re f EMC /OC /b BDC 20 0 10 10 re f EMC "
             "/OC /m BDC 30 0 10 10 re f EMC /OC /a BDC EMC 40 0 10 10 re f /X Do"},
        {"<< /Type /OCMD /OCGs [5 0 R 6 0 R] >>", ""},
        {"", "/OC /a BDC 0 0 10 10 re f EMC"},
        {"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /OC 6 0 R", "50 0 10 10 re f"},
    });
}

TEST(CapturePages, OptionalContentGroupsBecomeLayersWithTheirDefaultVisibility) {
    const mupdf::DocumentHandle document = open_pdf(layered_pdf());
    {
        // The library's own look: B's content is not drawn.
        Capture capture(TransparencyMode::Full);
        run_pages(capture, document);
        EXPECT_EQ(fills(capture), 5U);
    }
    const auto defaults = mupdf::enable_every_layer(document);
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ(*defaults, (std::vector<mupdf::LayerDefault>{{5, true}, {6, false}}));

    Capture capture(TransparencyMode::Full, *defaults);
    run_pages(capture, document);
    EXPECT_EQ(testing::layers_of_drawings(capture.batches), (std::vector<std::uint64_t>{1, 0, 2, 2, 0, 2, 1}));
    const auto layers = capture.layers();
    ASSERT_EQ(layers.size(), 2U);
    EXPECT_EQ(testing::layer_fields(layers[0]), std::tuple(document::DisplayText{1, "\u064a\u0628\u0631\u0639"}, 1U, 0U, true));
    EXPECT_EQ(testing::layer_fields(layers[1]), std::tuple(document::DisplayText{0, "Hidden"}, 2U, 0U, false));

    // In the Document, B starts hidden and shows its content once switched on.
    document::Document doc;
    for (auto& layer : layers) document::apply_loader_message(doc, document::loader::Layer{layer});
    ASSERT_EQ(doc.layers.size(), 3U);
    EXPECT_FALSE(doc.layers[2].visible);
    EXPECT_TRUE(doc.layers[1].visible);
}

// One pattern cell of 10 x 10 with a 5 x 5 square, filling `area` (x0 y0 w h) with the steps given.
std::string pattern_pdf(const std::string& area, const std::string& steps) {
    return make_pdf({
        {"<< /Type /Catalog /Pages 2 0 R >>", ""},
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""},
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
         "/Resources << /Pattern << /P 5 0 R >> >> >>",
         ""},
        {"", "/Pattern cs /P scn " + area + " re f"},
        {"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] " + steps + " /Resources << >>",
         "0 0 5 5 re f"},
    });
}

TEST(CapturePages, TilingPatternsDrawEveryCellThatOverlapsTheArea) {
    const struct {
        const char* name;
        std::string area;
        std::string steps;
        std::size_t cells;
        std::string warning;  // empty: none
    } cases[] = {
        {"3.5 by 2.5 steps", "0 0 35 25", "/XStep 10 /YStep 10", 12, ""},
        {"less than a step", "2 2 5 5", "/XStep 10 /YStep 10", 1, ""},
        {"offset area", "15 0 10 10", "/XStep 10 /YStep 10", 2, ""},
        {"zero step", "0 0 35 25", "/XStep 0 /YStep 10", 1, "<p.0> A tiling pattern with a zero or non-finite step"},
        {"too many cells", "0 0 35 25", "/XStep 0.01 /YStep 0.01", FZ_MAX_PATTERN_CELLS,
         "<p.0> A tiling pattern needed more than 65536 cells"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const mupdf::DocumentHandle document = open_pdf(pattern_pdf(c.area, c.steps));
        core::testing::LogCapture log({CAPTURE_DEVICE_TARGET});
        Capture capture(TransparencyMode::Full);
        run_pages(capture, document);
        EXPECT_EQ(fills(capture), c.cells);
        // Every cell sits at its own translation of the pattern matrix.
        std::set<std::pair<float, float>> origins;
        for (const CaptureCommand* command : capture.commands()) {
            if (const auto* fill = std::get_if<command::FillPath>(command)) origins.emplace(fill->matrix.e, fill->matrix.f);
        }
        if (c.cells <= 12) {
            EXPECT_EQ(origins.size(), c.cells);
        }
        const auto lines = log.lines();
        if (c.warning.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1U);
            EXPECT_NE(lines[0].find(c.warning), std::string::npos) << lines[0];
        }
    }
}

}  // namespace
}  // namespace qx::core::capture
