#include "page_assets/glyph_entry.hpp"

#include "qx_mupdf/context.hpp"

#include <mupdf/fitz.h>

namespace qx::core::page_assets {

void OwnedPath::reset() {
    if (path_ != nullptr) {
        path_drop_atomic(mupdf::thread_context(), std::exchange(path_, nullptr));
    }
}

void OwnedImage::reset() {
    if (image_ != nullptr) {
        fz_drop_image(mupdf::thread_context(), std::exchange(image_, nullptr));
    }
}

void drop_glyph_entry(GlyphEntry& entry) {
    GlyphEntry dropped = std::exchange(entry, glyph_entry::None{});
}

}  // namespace qx::core::page_assets
