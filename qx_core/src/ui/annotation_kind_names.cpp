#include "ui/annotations_panel.hpp"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

namespace qx::core::ui {

// Keyed by the linked library's own constants, so kinds it adds or renumbers keep their names.
std::string_view annotation_kind_name(std::int32_t kind) {
    switch (kind) {
        case PDF_ANNOT_LINK: return "Link";
        case PDF_ANNOT_FREE_TEXT: return "Text Box";
        case PDF_ANNOT_LINE: return "Line";
        case PDF_ANNOT_SQUARE: return "Rectangle";
        case PDF_ANNOT_CIRCLE: return "Ellipse";
        case PDF_ANNOT_POLYGON: return "Polygon";
        case PDF_ANNOT_POLY_LINE: return "Polyline";
        case PDF_ANNOT_HIGHLIGHT: return "Highlight";
        case PDF_ANNOT_UNDERLINE: return "Underline";
        case PDF_ANNOT_SQUIGGLY: return "Squiggly";
        case PDF_ANNOT_STRIKE_OUT: return "Strikethrough";
        case PDF_ANNOT_REDACT: return "Redaction";
        case PDF_ANNOT_STAMP: return "Stamp";
        case PDF_ANNOT_CARET: return "Caret";
        case PDF_ANNOT_INK: return "Ink";
        case PDF_ANNOT_POPUP: return "Popup";
        case PDF_ANNOT_FILE_ATTACHMENT: return "File Attachment";
        case PDF_ANNOT_SOUND: return "Sound";
        case PDF_ANNOT_MOVIE: return "Movie";
        case PDF_ANNOT_RICH_MEDIA: return "Rich Media";
        case PDF_ANNOT_WIDGET: return "Widget";
        case PDF_ANNOT_SCREEN: return "Screen";
        case PDF_ANNOT_PRINTER_MARK: return "Printer Mark";
        case PDF_ANNOT_TRAP_NET: return "Trap Network";
        case PDF_ANNOT_WATERMARK: return "Watermark";
        case PDF_ANNOT_3D: return "3D Model";
        case PDF_ANNOT_PROJECTION: return "Projection";
        default: return "No Content";  // text notes, unknown and unlisted kinds
    }
}

}  // namespace qx::core::ui
