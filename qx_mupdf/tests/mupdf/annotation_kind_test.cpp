// The program's annotation kinds against the library's annotation types.
#include "qx_mupdf/annotation_kind.hpp"
#include "qx_mupdf/context.hpp"

#include <mupdf/pdf.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qx::mupdf {
namespace {

// One row ties a library type to its subtype name and to the kind expected for it.
struct Case {
    enum pdf_annot_type type;
    const char* subtype;  // the library's name of the type, as a PDF writes it
    AnnotationKind kind;
};

// Holds one row for each type the library names and a single one for unknown. The row count is
// itself tested below, so a type added to the library needs a row here.
const Case CASES[] = {
    {PDF_ANNOT_TEXT, "Text", AnnotationKind::Text},
    {PDF_ANNOT_LINK, "Link", AnnotationKind::Link},
    {PDF_ANNOT_FREE_TEXT, "FreeText", AnnotationKind::FreeText},
    {PDF_ANNOT_LINE, "Line", AnnotationKind::Line},
    {PDF_ANNOT_SQUARE, "Square", AnnotationKind::Square},
    {PDF_ANNOT_CIRCLE, "Circle", AnnotationKind::Circle},
    {PDF_ANNOT_POLYGON, "Polygon", AnnotationKind::Polygon},
    {PDF_ANNOT_POLY_LINE, "PolyLine", AnnotationKind::PolyLine},
    {PDF_ANNOT_HIGHLIGHT, "Highlight", AnnotationKind::Highlight},
    {PDF_ANNOT_UNDERLINE, "Underline", AnnotationKind::Underline},
    {PDF_ANNOT_SQUIGGLY, "Squiggly", AnnotationKind::Squiggly},
    {PDF_ANNOT_STRIKE_OUT, "StrikeOut", AnnotationKind::StrikeOut},
    {PDF_ANNOT_REDACT, "Redact", AnnotationKind::Redact},
    {PDF_ANNOT_STAMP, "Stamp", AnnotationKind::Stamp},
    {PDF_ANNOT_CARET, "Caret", AnnotationKind::Caret},
    {PDF_ANNOT_INK, "Ink", AnnotationKind::Ink},
    {PDF_ANNOT_POPUP, "Popup", AnnotationKind::Popup},
    {PDF_ANNOT_FILE_ATTACHMENT, "FileAttachment", AnnotationKind::FileAttachment},
    {PDF_ANNOT_SOUND, "Sound", AnnotationKind::Sound},
    {PDF_ANNOT_MOVIE, "Movie", AnnotationKind::Movie},
    {PDF_ANNOT_RICH_MEDIA, "RichMedia", AnnotationKind::RichMedia},
    {PDF_ANNOT_WIDGET, "Widget", AnnotationKind::Widget},
    {PDF_ANNOT_SCREEN, "Screen", AnnotationKind::Screen},
    {PDF_ANNOT_PRINTER_MARK, "PrinterMark", AnnotationKind::PrinterMark},
    {PDF_ANNOT_TRAP_NET, "TrapNet", AnnotationKind::TrapNet},
    {PDF_ANNOT_WATERMARK, "Watermark", AnnotationKind::Watermark},
    {PDF_ANNOT_3D, "3D", AnnotationKind::ThreeD},
    {PDF_ANNOT_PROJECTION, "Projection", AnnotationKind::Projection},
    {PDF_ANNOT_UNKNOWN, "UNKNOWN", AnnotationKind::Unknown},
};

TEST(AnnotationKind, EachLibraryTypeHasItsOwnKind) {
    fz_context* ctx = thread_context();
    std::set<AnnotationKind> kinds;
    for (const Case& c : CASES) {
        EXPECT_EQ(annotation_kind(c.type), c.kind) << c.subtype;
        // The name must lead back to the same type. In the last row "UNKNOWN" has to come back as
        // PDF_ANNOT_UNKNOWN.
        EXPECT_EQ(pdf_annot_type_from_string(ctx, c.subtype), c.type) << c.subtype;
        // insert reports false for a kind already in the set, so two rows that share a kind fail
        // here.
        EXPECT_TRUE(kinds.insert(c.kind).second) << c.subtype;
    }
}

TEST(AnnotationKind, EveryTypeTheLibraryNamesIsInTheTable) {
    fz_context* ctx = thread_context();
    // Wrapped in std::string so that the loop compares the text and not the pointers.
    const auto name = [&](int type) {
        return std::string(pdf_string_from_annot_type(ctx, static_cast<enum pdf_annot_type>(type)));
    };
    int named = 0;
    // Counts up from 0 to the first number without a name, which relies on the library numbering
    // its types without gaps.
    for (int type = 0; name(type) != "UNKNOWN"; ++type) {
        EXPECT_NE(annotation_kind(type), AnnotationKind::Unknown) << name(type);
        ++named;
    }
    // The extra one is the unknown row, which the loop never counts: 28 named types and that row
    // make 29. A row missing from the table, or one too many, breaks the equality.
    EXPECT_EQ(named + 1, static_cast<int>(std::size(CASES)));
}

TEST(AnnotationKind, ValuesTheLibraryDoesNotDefineAreUnknown) {
    // One value below the range, one just past the last named type and one far above it.
    for (const std::int32_t type : {-2, PDF_ANNOT_PROJECTION + 1, 1000}) {
        EXPECT_EQ(annotation_kind(type), AnnotationKind::Unknown) << type;
    }
}

}  // namespace
}  // namespace qx::mupdf
