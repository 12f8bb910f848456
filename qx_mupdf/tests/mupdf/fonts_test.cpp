// Fonts a document uses without embedding them: the standard 14 fonts are built in, CJK text falls
// back to Debian's Noto CJK fonts. Real glyphs differ from one character to the next; the empty
// boxes of a missing font do not.
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/document.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstring>

namespace qx::mupdf {
namespace {

// A one-page PDF showing text (a PDF string, literal or hex) in the font whose objects are given.
std::string pdf_with_text(const std::string& font_objects, const std::string& text)
{
    const std::string content = "BT /F1 24 Tf 10 15 Td " + text + " Tj ET";
    return "%PDF-1.4\n"
           "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 50]"
           " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >> endobj\n" +
           fmt::format("4 0 obj << /Length {} >> stream\n{}\nendstream endobj\n", content.size(),
                       content) +
           font_objects + "trailer << /Root 1 0 R >>\n%%EOF\n";
}

std::string simple_font(const std::string& name)
{
    return "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /" + name + " >> endobj\n";
}

std::string cjk_font(const std::string& name, const std::string& encoding,
                     const std::string& ordering)
{
    return "5 0 obj << /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /" +
           encoding + " /DescendantFonts [6 0 R] >> endobj\n" +
           "6 0 obj << /Type /Font /Subtype /CIDFontType0 /BaseFont /" + name +
           " /CIDSystemInfo << /Registry (Adobe) /Ordering (" + ordering +
           ") /Supplement 2 >> /FontDescriptor 7 0 R >> endobj\n" +
           "7 0 obj << /Type /FontDescriptor /FontName /" + name +
           " /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 880 /Descent -120"
           " /CapHeight 700 /StemV 80 >> endobj\n";
}

// The page drawn in grey by the library's own rasteriser.
std::vector<unsigned char> render(const std::string& pdf)
{
    auto document = open_document_from_memory(std::as_bytes(std::span(pdf)), "application/pdf");
    EXPECT_TRUE(document);
    if (!document)
        return {};
    auto page = load_page(*document, 0);
    EXPECT_TRUE(page);
    if (!page)
        return {};
    fz_context* ctx = thread_context();
    fz_pixmap* pixmap = fz_new_pixmap_from_page(ctx, page->get(), fz_identity, fz_device_gray(ctx), 0);
    const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
    std::vector<unsigned char> pixels(samples, samples + fz_pixmap_stride(ctx, pixmap) * fz_pixmap_height(ctx, pixmap));
    fz_drop_pixmap(ctx, pixmap);
    return pixels;
}

int ink(const std::vector<unsigned char>& pixels)
{
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](unsigned char p) { return p < 128; }));
}

TEST(Fonts, TextInFontsThatAreNotEmbeddedShowsRealGlyphs)
{
    struct Case {
        const char* name;
        std::string font;
        std::string text;
        std::string other_text;
    };
    const Case cases[] = {
        {"Helvetica", simple_font("Helvetica"), "(Hello)", "(Hallo)"},
        {"Times-Roman", simple_font("Times-Roman"), "(Hello)", "(Hallo)"},
        {"Courier-BoldOblique", simple_font("Courier-BoldOblique"), "(Hello)", "(Hallo)"},
        {"Arial,Bold (a substitute)", simple_font("Arial,Bold"), "(Hello)", "(Hallo)"},
        {"Symbol", simple_font("Symbol"), "(abg)", "(pqr)"},
        {"ZapfDingbats", simple_font("ZapfDingbats"), "(34)", "(nl)"},
        {"Japanese", cjk_font("MS-Mincho", "UniJIS-UCS2-H", "Japan1"), "<65E5672C>", "<672C65E5>"},
        {"Simplified Chinese", cjk_font("SimSun", "UniGB-UCS2-H", "GB1"), "<4E2D6587>", "<6587 4E2D>"},
        {"Korean", cjk_font("Batang", "UniKS-UCS2-H", "Korea1"), "<D55CAE00>", "<AE00D55C>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto first = render(pdf_with_text(c.font, c.text));
        const auto second = render(pdf_with_text(c.font, c.other_text));
        EXPECT_GT(ink(first), 60);
        EXPECT_NE(first, second) << "the same boxes for different characters";
    }
}

TEST(Fonts, EveryCjkRequestGetsAFontOfItsOwn)
{
    // The library writes per-document widths into the fonts it loads, so two requests must not
    // share one font object (they share the file's contents).
    fz_context* ctx = thread_context();
    fz_font* first = fz_load_system_cjk_font(ctx, "MS-Mincho", FZ_ADOBE_JAPAN, 1);
    fz_font* second = fz_load_system_cjk_font(ctx, "MS-Mincho", FZ_ADOBE_JAPAN, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->buffer, second->buffer) << "one copy of the file";
    EXPECT_STREQ(fz_font_name(ctx, first), "Noto Serif CJK JP Regular");
    fz_drop_font(ctx, first);
    fz_drop_font(ctx, second);
}

}  // namespace
}  // namespace qx::mupdf
