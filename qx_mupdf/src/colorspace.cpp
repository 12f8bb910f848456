/*
 * Maps a MuPDF colourspace to the program's own kind, asking the library through the calling
 * thread's context.
 */
#include "qx_mupdf/colorspace.hpp"

#include "qx_base/panic.hpp"
#include "qx_mupdf/context.hpp"

namespace qx::mupdf {

ColorspaceKind colorspace_kind(fz_colorspace* colorspace)
{
    // Null is a valid input meaning no colourspace, answered before the library is called.
    if (colorspace == nullptr)
        return ColorspaceKind::None;
    const int type = static_cast<int>(fz_colorspace_type(thread_context(), colorspace));
    switch (type) {
    case FZ_COLORSPACE_NONE: return ColorspaceKind::None;
    case FZ_COLORSPACE_GRAY: return ColorspaceKind::Gray;
    case FZ_COLORSPACE_RGB: return ColorspaceKind::Rgb;
    case FZ_COLORSPACE_BGR: return ColorspaceKind::Bgr;
    case FZ_COLORSPACE_CMYK: return ColorspaceKind::Cmyk;
    case FZ_COLORSPACE_LAB: return ColorspaceKind::Lab;
    case FZ_COLORSPACE_INDEXED: return ColorspaceKind::Indexed;
    case FZ_COLORSPACE_SEPARATION: return ColorspaceKind::Separation;
    // A type that a newer library adds stops here until it gets its own case.
    default: QX_PANIC("internal error: entered unreachable code: mupdf colorspace has invalid value for its type");
    }
}

}  // namespace qx::mupdf
