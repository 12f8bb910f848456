// Every page of every corpus document drawn through the real passes at 96 dpi against the PDF
// library's draw device at the same size. Pages with shadings or soft masks, and pages with
// transparent items, are counted apart (a counting device of the library finds them): their
// content is drawn by other stages than the opaque passes. The bounds are what the page pipeline
// reaches: the library rounds every text line to a whole pixel while page meshes place it exactly,
// glyphs from distance fields carry a little more ink, edges come from 4 samples, every stroke
// also draws its centre line one pixel wide, and images are magnified by their nearest texel (the
// library interpolates up to 2×) and minified from atlas mip levels where the library scales
// (plain pages: mean 30.1 dB, lowest 18.7 dB, on a page of dense hatching).

#include "page_render.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qx::core::passes::page_render {
namespace {

struct CorpusFile {
    const char* name;
    const char* password = "";
};

// Every document of the corpus folder, the protected one with its README password.
const std::vector<CorpusFile> CORPUS = {
    {"002-trivial-libre-office-writer.pdf"}, {"GeoTopo-komprimiert.pdf"}, {"annotated_pdf.pdf"},
    {"annots.pdf"}, {"escher.pdf"}, {"golfer.pdf"}, {"grayscale-image.pdf"}, {"habibi.pdf"},
    {"imagemagick-CCITTFaxDecode.pdf"}, {"imagemagick-images.pdf"}, {"libre-office-link.pdf"},
    {"libreoffice-writer-password.pdf", "openpassword"}, {"minimal-document.pdf"}, {"multicolumn.pdf"},
    {"pdflatex-4-pages.pdf"}, {"pdflatex-forms.pdf"}, {"pdflatex-image.pdf"}, {"pdflatex-outline.pdf"},
    {"smile.jpg"}, {"smile.png"}, {"smile.tiff"}, {"text_graphic_image.pdf"}, {"tiger.pdf"},
    {"transparency_example.pdf"}, {"transparency_groups.pdf"},
};

struct Figures {
    double sum = 0;
    std::size_t pages = 0;
    double lowest = 100;
    void add(double db) {
        sum += db;
        ++pages;
        lowest = std::min(lowest, db);
    }
    double mean() const { return pages == 0 ? 100 : sum / double(pages); }
};

TEST(PageFidelity, CorpusPagesAt96DpiMatchTheLibrarysDrawDevice) {
    PageRenderer renderer;
    Figures plain, shaded, transparent;
    for (const CorpusFile& file : CORPUS) {
        SCOPED_TRACE(file.name);
        const std::filesystem::path path = std::filesystem::path(QX_SHARED_DIR) / "corpus" / file.name;
        ASSERT_TRUE(renderer.load(path, file.password));
        const auto count = renderer.page_count();
        ASSERT_TRUE(count) << count.error();
        Figures document;
        for (std::uint64_t page = 0; page < *count; ++page) {
            const auto rect = renderer.page_rect(page);
            ASSERT_TRUE(rect) << rect.error();
            const auto drawn = renderer.render(page, width_for_dpi(*rect, 96));
            ASSERT_TRUE(drawn) << drawn.error();
            const auto reference = reference_render(path, file.password, page, drawn->image.width, drawn->image.height);
            ASSERT_TRUE(reference) << reference.error();
            const auto content = count_page_content(path, file.password, page);
            ASSERT_TRUE(content) << content.error();
            const double db = psnr(drawn->image, *reference);
            document.add(db);
            const char* kind = "plain";
            if (content->shadings + content->soft_masks > 0) {
                shaded.add(db);
                kind = "shadings or soft masks";
            } else if (content->transparent > 0) {
                transparent.add(db);
                kind = "transparent items";
            } else {
                plain.add(db);
                EXPECT_GE(db, 18.0) << "page " << page + 1;
            }
            if (db < 35.0) std::printf("  %s page %llu: %.2f dB (%s)\n", file.name, (unsigned long long)(page + 1), db, kind);
        }
        std::printf("%-36s %3zu pages  mean %6.2f dB  lowest %6.2f dB\n", file.name, document.pages, document.mean(),
                    document.lowest);
    }
    std::printf("plain pages: %zu, mean %.2f dB, lowest %.2f dB\n", plain.pages, plain.mean(), plain.lowest);
    std::printf("pages with shadings or soft masks: %zu, mean %.2f dB, lowest %.2f dB\n", shaded.pages, shaded.mean(),
                shaded.lowest);
    std::printf("pages with transparent items: %zu, mean %.2f dB, lowest %.2f dB\n", transparent.pages,
                transparent.mean(), transparent.lowest);
    EXPECT_GE(plain.mean(), 30.0);
    EXPECT_TRUE(renderer.validation_messages().empty()) << renderer.validation_messages().front();
}

// Page 24 of GeoTopo holds images with masks, which the transparency stage draws. Drawn first in
// its load with pipelines compiled in the background, the page is read back only when those
// are drawable too (19.6 dB without them).
TEST(PageFidelity, APageWhoseImagesTheTransparencyStageDrawsIsReadBackWithThem) {
    const std::filesystem::path path = std::filesystem::path(QX_SHARED_DIR) / "corpus" / "GeoTopo-komprimiert.pdf";
    constexpr std::uint64_t PAGE = 23;
    PageRenderer renderer(Options{.synchronous_pipelines = false});
    ASSERT_TRUE(renderer.load(path, {}, PAGE));
    const auto rect = renderer.page_rect(PAGE);
    ASSERT_TRUE(rect) << rect.error();
    const auto drawn = renderer.render(PAGE, width_for_dpi(*rect, 96));
    ASSERT_TRUE(drawn) << drawn.error();
    const auto reference = reference_render(path, {}, PAGE, drawn->image.width, drawn->image.height);
    ASSERT_TRUE(reference) << reference.error();
    const auto content = count_page_content(path, {}, PAGE);
    ASSERT_TRUE(content) << content.error();
    EXPECT_GT(content->soft_masks, 0U);
    EXPECT_GE(psnr(drawn->image, *reference), 29.0);
}

}  // namespace
}  // namespace qx::core::passes::page_render
