#pragma once
/* Guarded calls of the page capture (the convention of guarded_calls.h): the capture device's
 * allocation and a PDF document's optional-content groups. A group's key is its dictionary's object number | generation << 32, the key the changed
 * library hands to a device's begin_layer. */

#include "qx_mupdf/guarded_calls.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A zero-filled library device of `size` bytes (at least sizeof(fz_device)) holding one
 * reference, with no callbacks set; released with fz_drop_device. */
fz_device* guarded_device_new(fz_context* ctx, size_t size, ErrorRecord** error);

/* The groups of the document's optional-content properties; 0 for a document that is not a PDF
 * or has none. */
int32_t guarded_layer_count(fz_context* ctx, fz_document* document, ErrorRecord** error);

/* Writes the key of each of the first `count` groups and whether the document's current
 * configuration shows it (1) or hides it (0), then enables every group in the document's state,
 * so that every page runs with all its optional content. */
void guarded_enable_every_layer(fz_context* ctx, fz_document* document, uint64_t* keys,
                                uint8_t* shown, int32_t count, ErrorRecord** error);

#ifdef __cplusplus
}
#endif
