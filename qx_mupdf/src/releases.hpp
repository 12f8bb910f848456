#pragma once
// Releases of library objects through the calling thread's context. Each takes an optional object
// and does nothing for null. Never fail.

#include <mupdf/fitz.h>

namespace qx::mupdf {

void drop_library_document(fz_document* document);
void drop_library_buffer(fz_buffer* buffer);
void drop_library_path(fz_path* path);  // the atomic path drop
void drop_library_pixmap(fz_pixmap* pixmap);

}  // namespace qx::mupdf
