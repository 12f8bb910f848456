/*
 * Gives back one reference to a library object, which the library frees with the last one. Null is
 * tested first, so releasing nothing does not even fetch a context.
 */
#include "releases.hpp"

#include "qx_mupdf/context.hpp"

namespace qx::mupdf {

void drop_library_document(fz_document* document)
{
    if (document)
        fz_drop_document(thread_context(), document);
}

void drop_library_buffer(fz_buffer* buffer)
{
    if (buffer)
        fz_drop_buffer(thread_context(), buffer);
}

void drop_library_path(fz_path* path)
{
    if (path)
        path_drop_atomic(thread_context(), path);
}

void drop_library_pixmap(fz_pixmap* pixmap)
{
    if (pixmap)
        fz_drop_pixmap(thread_context(), pixmap);
}

}  // namespace qx::mupdf
