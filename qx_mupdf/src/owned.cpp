/*
 * Releases or keeps library objects through the calling thread's context. Paths and pixmaps go to
 * the shared drop helpers, which test for null themselves; fonts and images are tested here.
 */
#include "qx_mupdf/owned.hpp"

#include "qx_mupdf/context.hpp"
#include "releases.hpp"

namespace qx::mupdf {

void release(fz_font* font) noexcept
{
    if (font)
        font_drop_atomic(thread_context(), font);
}

void release(fz_image* image) noexcept
{
    if (image)
        fz_drop_image(thread_context(), image);
}

void release(fz_path* path) noexcept
{
    drop_library_path(path);
}

void release(fz_pixmap* pixmap) noexcept
{
    drop_library_pixmap(pixmap);
}

fz_image* keep(fz_image* image) noexcept
{
    return fz_keep_image(thread_context(), image);
}

}  // namespace qx::mupdf
