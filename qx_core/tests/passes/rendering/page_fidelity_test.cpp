// Every page of every corpus document, and of the rendering fixtures, drawn through the real passes
// at 96 dpi against the PDF library's draw device at the same size. Pages with shadings or soft
// masks, and pages with transparent items, are counted apart (a counting device of the library
// finds them): their content is drawn by other stages than the opaque passes. Plain PSNR is bound
// by what the page pipeline does differently on purpose: the library rounds every text line to a
// whole pixel while page meshes place it exactly, glyphs from distance fields carry a little more
// ink, edges come from 4 samples, every stroke also draws its centre line one pixel wide, and
// images are magnified by their nearest texel (the library interpolates up to 2×) and minified
// from atlas mip levels where the library scales (plain pages: mean 30.1 dB, lowest 18.7 dB, on a
// page of dense hatching). Two measures see past those differences and find what is missing or
// misplaced: PSNR after a 4 × 4 box average of both images, and the share of pixels that differ by
// more than 96 on some channel from every library pixel within one pixel. Each document has a
// floor of the first, 1 dB under its lowest page (rounded down to half a dB), and a ceiling of the
// second, 1.5 times its highest page plus 0.01 % (rounded up to 0.01 %); the highest are pages with
// shadings, which are not drawn (GeoTopo: 5 %). Every page's three figures are printed and
// recorded as test properties.

#include "../page_render.hpp"
#include "fixture_path.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace qx::core::passes::page_render {
namespace {

struct Document {
    std::filesystem::path path;
    const char* password;
    double lowest_box_db;  // floor of the PSNR after the 4 × 4 box average, on every page
    double highest_far;    // ceiling of the share of far pixels, on every page
    bool fixture = false;  // drawn by the library's tile rounding and the like: own floors only
};

std::filesystem::path corpus(const char* name) { return std::filesystem::path(QX_SHARED_DIR) / "corpus" / name; }

// Every document of the corpus folder (the protected one with its README password), then the
// fixtures.
const std::vector<Document> DOCUMENTS = {
    {corpus("002-trivial-libre-office-writer.pdf"), "", 41.5, 0.0002},
    {corpus("GeoTopo-komprimiert.pdf"), "", 15.5, 0.0748},
    {corpus("annotated_pdf.pdf"), "", 40.0, 0.0002},
    {corpus("annots.pdf"), "", 35.0, 0.0008},
    {corpus("escher.pdf"), "", 24.0, 0.0411},
    {corpus("golfer.pdf"), "", 28.0, 0.0066},
    {corpus("grayscale-image.pdf"), "", 99.0, 0.0001},
    {corpus("habibi.pdf"), "", 56.5, 0.0001},
    {corpus("imagemagick-CCITTFaxDecode.pdf"), "", 38.5, 0.0001},
    {corpus("imagemagick-images.pdf"), "", 38.0, 0.0001},
    {corpus("libre-office-link.pdf"), "", 51.5, 0.0001},
    {corpus("libreoffice-writer-password.pdf"), "openpassword", 41.5, 0.0002},
    {corpus("minimal-document.pdf"), "", 42.5, 0.0001},
    {corpus("multicolumn.pdf"), "", 35.0, 0.0002},
    {corpus("pdflatex-4-pages.pdf"), "", 33.5, 0.0002},
    {corpus("pdflatex-forms.pdf"), "", 49.5, 0.0002},
    {corpus("pdflatex-image.pdf"), "", 34.0, 0.0002},
    {corpus("pdflatex-outline.pdf"), "", 36.0, 0.0002},
    {corpus("smile.jpg"), "", 37.0, 0.0001},
    {corpus("smile.png"), "", 38.5, 0.0001},
    {corpus("smile.tiff"), "", 29.5, 0.0001},
    {corpus("text_graphic_image.pdf"), "", 32.5, 0.0007},
    {corpus("tiger.pdf"), "", 24.5, 0.0128},
    {corpus("transparency_example.pdf"), "", 47.5, 0.0001},
    {corpus("transparency_groups.pdf"), "", 46.0, 0.0001},
    {fixture("tiling-pattern-cells.pdf"), "", 21.0, 0.0175, true},
    {fixture("clip-side-fill.pdf"), "", 44.5, 0.0001, true},
    {fixture("type3-font.pdf"), "", 34.5, 0.0003, true},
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

TEST(PageFidelity, PagesAt96DpiMatchTheLibrarysDrawDevice) {
    PageRenderer renderer;
    Figures plain, shaded, transparent;
    for (const Document& file : DOCUMENTS) {
        const std::string name = file.path.filename().string();
        SCOPED_TRACE(name);
        ASSERT_TRUE(renderer.load(file.path, file.password));
        const auto count = renderer.page_count();
        ASSERT_TRUE(count) << count.error();
        Figures document, boxed;
        double highest_far = 0;
        for (std::uint64_t page = 0; page < *count; ++page) {
            const auto rect = renderer.page_rect(page);
            ASSERT_TRUE(rect) << rect.error();
            const auto drawn = renderer.render(page, width_for_dpi(*rect, 96));
            ASSERT_TRUE(drawn) << drawn.error();
            const auto reference =
                reference_render(file.path, file.password, page, drawn->image.width, drawn->image.height);
            ASSERT_TRUE(reference) << reference.error();
            const auto content = count_page_content(file.path, file.password, page);
            ASSERT_TRUE(content) << content.error();
            const double db = psnr(drawn->image, *reference);
            const double box_db = psnr(box_downsample(drawn->image, 4), box_downsample(*reference, 4));
            const double far = far_pixel_fraction(drawn->image, *reference);
            document.add(db);
            boxed.add(box_db);
            highest_far = std::max(highest_far, far);
            const char* kind = "plain";
            if (file.fixture) {
                kind = "fixture";
            } else if (content->shadings + content->soft_masks > 0) {
                shaded.add(db);
                kind = "shadings or soft masks";
            } else if (content->transparent > 0) {
                transparent.add(db);
                kind = "transparent items";
            } else {
                plain.add(db);
                EXPECT_GE(db, 18.0) << "page " << page + 1;
            }
            EXPECT_GE(box_db, file.lowest_box_db) << "page " << page + 1;
            EXPECT_LE(far, file.highest_far) << "page " << page + 1;
            char figures[160];
            std::snprintf(figures, sizeof figures, "%.2f dB, %.2f dB boxed 4x4, %.4f %% far (%s)", db, box_db,
                          far * 100, kind);
            ::testing::Test::RecordProperty(name + " page " + std::to_string(page + 1), figures);
            std::printf("  %s page %llu: %s\n", name.c_str(), (unsigned long long)(page + 1), figures);
        }
        std::printf("%-36s %3zu pages  mean %6.2f dB  lowest %6.2f dB  boxed lowest %6.2f dB  far highest %.4f %%\n",
                    name.c_str(), document.pages, document.mean(), document.lowest, boxed.lowest, highest_far * 100);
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
    const std::filesystem::path path = corpus("GeoTopo-komprimiert.pdf");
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
