#pragma once
// CJK fonts that a document does not embed, loaded at run time from Debian's font packages
// (fonts-noto-cjk, else fonts-droid-fallback). The standard 14 fonts are built into the library.

#include <mupdf/fitz.h>

#ifdef __cplusplus
extern "C" {
#endif

// Installs the library's system-font hooks on a context (its clones share them). Each font file
// is read once per process on first use and its contents shared; every request gets a font
// object of its own. A missing file gives the library's empty boxes, never an error.
void install_system_font_loaders(fz_context* ctx);

#ifdef __cplusplus
}
#endif
