/*
 * Gives the English display name for an annotation type number; the annotations panel shows it for
 * an annotation without contents. The number is first converted to an AnnotationKind, and the
 * switch then picks the label.
 */
#include "ui/annotations_panel.hpp"

#include "qx_mupdf/annotation_kind.hpp"

namespace qx::core::ui {

// The returned views point at string literals, so they stay valid for the whole run and callers
// need not copy them.
std::string_view annotation_kind_name(std::int32_t kind) {
    using mupdf::AnnotationKind;
    switch (mupdf::annotation_kind(kind)) {
        case AnnotationKind::Link: return "Link";
        case AnnotationKind::FreeText: return "Text Box";
        case AnnotationKind::Line: return "Line";
        // Some labels differ from the enumerator's name, as here and for Circle, StrikeOut or
        // ThreeD, so a label cannot be turned back into a kind by name.
        case AnnotationKind::Square: return "Rectangle";
        case AnnotationKind::Circle: return "Ellipse";
        case AnnotationKind::Polygon: return "Polygon";
        case AnnotationKind::PolyLine: return "Polyline";
        case AnnotationKind::Highlight: return "Highlight";
        case AnnotationKind::Underline: return "Underline";
        case AnnotationKind::Squiggly: return "Squiggly";
        case AnnotationKind::StrikeOut: return "Strikethrough";
        case AnnotationKind::Redact: return "Redaction";
        case AnnotationKind::Stamp: return "Stamp";
        case AnnotationKind::Caret: return "Caret";
        case AnnotationKind::Ink: return "Ink";
        case AnnotationKind::Popup: return "Popup";
        case AnnotationKind::FileAttachment: return "File Attachment";
        case AnnotationKind::Sound: return "Sound";
        case AnnotationKind::Movie: return "Movie";
        case AnnotationKind::RichMedia: return "Rich Media";
        case AnnotationKind::Widget: return "Widget";
        case AnnotationKind::Screen: return "Screen";
        case AnnotationKind::PrinterMark: return "Printer Mark";
        case AnnotationKind::TrapNet: return "Trap Network";
        case AnnotationKind::Watermark: return "Watermark";
        case AnnotationKind::ThreeD: return "3D Model";
        case AnnotationKind::Projection: return "Projection";
        case AnnotationKind::Text:
        case AnnotationKind::Unknown: return "No Content";  // text notes and unknown kinds
    }
    // Reached only by a value that matches no enumerator above. Leaving out a default label lets
    // compilers warn when a new kind has no case.
    return "No Content";
}

}  // namespace qx::core::ui
