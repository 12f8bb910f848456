#pragma once
// The kinds of annotation the program tells apart, in the program's own terms: what the rest of
// the program switches on instead of the library's annotation type constants.
//
//   switch (qx::mupdf::annotation_kind(record.kind)) { case AnnotationKind::Highlight: ... }

#include <cstdint>

namespace qx::mupdf {

enum class AnnotationKind : std::uint8_t {
    Unknown,  // the library's "unknown" type, and values it does not define
    Text,
    Link,
    FreeText,
    Line,
    Square,
    Circle,
    Polygon,
    PolyLine,
    Highlight,
    Underline,
    Squiggly,
    StrikeOut,
    Redact,
    Stamp,
    Caret,
    Ink,
    Popup,
    FileAttachment,
    Sound,
    Movie,
    RichMedia,
    Widget,
    Screen,
    PrinterMark,
    TrapNet,
    Watermark,
    ThreeD,
    Projection,
};

// The kind of the library's annotation type `type` (as the library reports it for an annotation).
AnnotationKind annotation_kind(std::int32_t type);

}  // namespace qx::mupdf
