#pragma once
/* Guarded library calls: the only place where the PDF library's failures (non-local jumps to the
 * nearest fz_try of the context) are caught. Each call opens a try scope on the given context,
 * makes exactly one library operation and turns a caught failure into an ErrorRecord, so that no
 * jump ever crosses a C++ frame. Plain C, C linkage.
 *
 * Convention of every guarded_* call:
 *  - the first argument is the calling thread's context (qx::mupdf::thread_context()); the two
 *    calls that fill a rectangle and guarded_color_convert take their output first, context second;
 *  - the last argument is the error slot, which the caller sets to NULL before the call;
 *  - on success the result is returned and the slot is left as it was;
 *  - on failure the slot receives a new ErrorRecord (the caller owns it: error_from_record takes it)
 *    and the result is the failure value: NULL, 0, 0.0f, or the output rectangle left untouched;
 *  - a library object returned carries one reference that the caller owns and drops.
 * Operations that cannot fail (accessors, keeps, drops) are called directly, not through here. */

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The failure of one guarded call. Both the record and its message come from the C runtime heap
 * (malloc/strdup), never from the library's allocator. */
typedef struct ErrorRecord {
    int32_t code;  /* the library's error code: 2 ordinary failure, 6 abort, ... */
    char* message; /* copy of the library's message, NUL-terminated */
} ErrorRecord;

/* The record a failed call hands back when the C runtime cannot allocate one: static, shared,
 * never freed (error_from_record recognises it). */
extern const ErrorRecord GUARDED_OUT_OF_MEMORY_RECORD;

/* Bytes that guarded_buffer_append copies: the size of the program's embedded image. */
enum { GUARDED_EMBEDDED_IMAGE_SIZE = 863660 };

/* A new library context with every built-in document handler registered and no message callbacks
 * (the library prints nothing by itself). NULL on any failure; a half-made context is released. */
fz_context* create_context(const fz_alloc_context* alloc, const fz_locks_context* locks);

/* Pixmaps, glyphs and images */
fz_pixmap* guarded_pixmap_convert(fz_context* ctx, fz_pixmap* pixmap, fz_colorspace* target,
                                  fz_color_params params, ErrorRecord** error);
float guarded_glyph_advance(fz_context* ctx, fz_font* font, uint32_t glyph, uint8_t wmode,
                            ErrorRecord** error);
fz_path* guarded_glyph_outline(fz_context* ctx, fz_font* font, uint32_t glyph,
                               const fz_matrix* matrix, ErrorRecord** error);
/* color_model is for Type 3 glyphs: one that sets its own colour is rendered in it, with alpha;
 * every other glyph is a mask without colour space. */
fz_pixmap* guarded_glyph_render(fz_context* ctx, fz_font* font, uint32_t glyph,
                                const fz_matrix* matrix, fz_colorspace* color_model,
                                ErrorRecord** error);
fz_image* guarded_pixmap_derive(fz_context* ctx, fz_pixmap* pixmap, ErrorRecord** error);
fz_pixmap* guarded_image_pixmap(fz_context* ctx, fz_image* image, ErrorRecord** error);
/* The image decoded halved `halvings` times (0 to 6), as far as the library halves it while it
 * decodes; the rest of the halving is done on the whole decoded image. */
fz_pixmap* guarded_image_pixmap_halved(fz_context* ctx, fz_image* image, int halvings, ErrorRecord** error);

/* Paths */
fz_path* guarded_path_new(fz_context* ctx, ErrorRecord** error);
void guarded_path_moveto(fz_context* ctx, fz_path* path, float x, float y, ErrorRecord** error);
void guarded_path_lineto(fz_context* ctx, fz_path* path, float x, float y, ErrorRecord** error);
void guarded_path_close(fz_context* ctx, fz_path* path, ErrorRecord** error);
/* path_pack_flat: the bytes written (or needed, with a NULL buffer); 0 on failure. */
size_t guarded_path_pack_flat(fz_context* ctx, uint8_t* buffer, size_t size, const fz_path* path,
                              ErrorRecord** error);
/* Any kind of path, including the flat-packed form of path_pack_flat. */
void guarded_path_walk(fz_context* ctx, const fz_path* path, const fz_path_walker* walker,
                       void* arg, ErrorRecord** error);

/* Pages */
void guarded_page_bounds(fz_rect* out, fz_context* ctx, fz_page* page, ErrorRecord** error);
/* The page's contents only (annotations run one by one). An abort through the cookie comes back
 * without a record: the library's contents runner swallows its own abort. */
void guarded_page_run(fz_context* ctx, fz_page* page, fz_device* device, const fz_matrix* matrix,
                      fz_cookie* cookie, ErrorRecord** error);
fz_link* guarded_page_links(fz_context* ctx, fz_page* page, ErrorRecord** error);
/* A zero-filled cookie from the library's allocator (free it with fz_free). */
fz_cookie* guarded_cookie_new(fz_context* ctx, ErrorRecord** error);

/* Documents */
/* A new buffer holding a copy of size bytes. */
fz_buffer* guarded_buffer_from_bytes(fz_context* ctx, const void* data, size_t size,
                                     ErrorRecord** error);
void guarded_buffer_append(fz_context* ctx, fz_buffer* buffer, const void* source,
                           ErrorRecord** error);
/* Opens only a regular, non-empty file, without ever waiting in the open: anything else fails with
 * "cannot open <name>: " and "is a folder", "not a regular file", "empty file" or the system's
 * error text. */
fz_document* guarded_document_open(fz_context* ctx, const char* file_name, ErrorRecord** error);
/* magic: MIME type or file extension; NULL gives NULL at once, with no record. The stream opened
 * over the buffer is released whether or not the open succeeds. */
fz_document* guarded_document_open_memory(fz_context* ctx, fz_buffer* buffer, const char* magic,
                                          ErrorRecord** error);
uint8_t guarded_password_needed(fz_context* ctx, fz_document* document, ErrorRecord** error);
uint8_t guarded_password_check(fz_context* ctx, fz_document* document, const char* password,
                               ErrorRecord** error);
int32_t guarded_chapter_count(fz_context* ctx, fz_document* document, ErrorRecord** error);
int32_t guarded_chapter_page_count(fz_context* ctx, fz_document* document, int32_t chapter,
                                   ErrorRecord** error);
/* number: counted over all chapters from 0. */
fz_page* guarded_page_at(fz_context* ctx, fz_document* document, int32_t number,
                         ErrorRecord** error);
fz_outline* guarded_outline(fz_context* ctx, fz_document* document, ErrorRecord** error);
/* The destination of an internal link's URI (the library lays the document out first when it
 * needs to). On failure the result is the library's no-destination value: chapter and page -1. */
fz_link_dest guarded_resolve_link_dest(fz_context* ctx, fz_document* document, const char* uri,
                                       ErrorRecord** error);

/* Annotations (guarded_annotation_access); texts are owned by the annotation. */
int32_t guarded_annotation_type(fz_context* ctx, pdf_annot* annotation, ErrorRecord** error);
uint8_t guarded_annotation_has_author(fz_context* ctx, pdf_annot* annotation, ErrorRecord** error);
const char* guarded_annotation_author(fz_context* ctx, pdf_annot* annotation, ErrorRecord** error);
const char* guarded_annotation_contents(fz_context* ctx, pdf_annot* annotation,
                                        ErrorRecord** error);
void guarded_annotation_bounds(fz_rect* out, fz_context* ctx, pdf_annot* annotation,
                               ErrorRecord** error);
void guarded_annotation_run(fz_context* ctx, pdf_annot* annotation, fz_device* device,
                            const fz_matrix* matrix, fz_cookie* cookie, ErrorRecord** error);

/* Colour */
void guarded_color_convert(fz_color_converter* out, fz_context* ctx, fz_colorspace* source,
                           fz_colorspace* target, fz_color_params params, ErrorRecord** error);

/* Closing a device (which runs its close callback). */
void guarded_device_close(fz_context* ctx, fz_device* device, ErrorRecord** error);

#ifdef __cplusplus
}
#endif
