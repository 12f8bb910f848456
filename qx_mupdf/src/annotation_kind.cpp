/*
 * Translates the annotation type number MuPDF reports into the program's own AnnotationKind, with
 * one case per library constant. It holds no state and makes no library call, so it needs no
 * context and has no failure result. A number without a case comes back as Unknown.
 */
#include "qx_mupdf/annotation_kind.hpp"

#include <mupdf/pdf.h>

namespace qx::mupdf {

// Keyed by the library's own constants, so types it renumbers keep their kinds.
AnnotationKind annotation_kind(std::int32_t type)
{
    switch (type) {
    case PDF_ANNOT_TEXT: return AnnotationKind::Text;
    case PDF_ANNOT_LINK: return AnnotationKind::Link;
    case PDF_ANNOT_FREE_TEXT: return AnnotationKind::FreeText;
    case PDF_ANNOT_LINE: return AnnotationKind::Line;
    case PDF_ANNOT_SQUARE: return AnnotationKind::Square;
    case PDF_ANNOT_CIRCLE: return AnnotationKind::Circle;
    case PDF_ANNOT_POLYGON: return AnnotationKind::Polygon;
    case PDF_ANNOT_POLY_LINE: return AnnotationKind::PolyLine;
    case PDF_ANNOT_HIGHLIGHT: return AnnotationKind::Highlight;
    case PDF_ANNOT_UNDERLINE: return AnnotationKind::Underline;
    case PDF_ANNOT_SQUIGGLY: return AnnotationKind::Squiggly;
    case PDF_ANNOT_STRIKE_OUT: return AnnotationKind::StrikeOut;
    case PDF_ANNOT_REDACT: return AnnotationKind::Redact;
    case PDF_ANNOT_STAMP: return AnnotationKind::Stamp;
    case PDF_ANNOT_CARET: return AnnotationKind::Caret;
    case PDF_ANNOT_INK: return AnnotationKind::Ink;
    case PDF_ANNOT_POPUP: return AnnotationKind::Popup;
    case PDF_ANNOT_FILE_ATTACHMENT: return AnnotationKind::FileAttachment;
    case PDF_ANNOT_SOUND: return AnnotationKind::Sound;
    case PDF_ANNOT_MOVIE: return AnnotationKind::Movie;
    case PDF_ANNOT_RICH_MEDIA: return AnnotationKind::RichMedia;
    case PDF_ANNOT_WIDGET: return AnnotationKind::Widget;
    case PDF_ANNOT_SCREEN: return AnnotationKind::Screen;
    case PDF_ANNOT_PRINTER_MARK: return AnnotationKind::PrinterMark;
    case PDF_ANNOT_TRAP_NET: return AnnotationKind::TrapNet;
    case PDF_ANNOT_WATERMARK: return AnnotationKind::Watermark;
    // A C++ enumerator cannot begin with a digit, hence the spelled-out name.
    case PDF_ANNOT_3D: return AnnotationKind::ThreeD;
    case PDF_ANNOT_PROJECTION: return AnnotationKind::Projection;
    // Takes PDF_ANNOT_UNKNOWN, which is -1 in the library, and also types a newer library may add.
    // Those stay Unknown until they get a case here, so callers must be ready for that kind.
    default: return AnnotationKind::Unknown;
    }
}

}  // namespace qx::mupdf
