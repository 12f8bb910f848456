/* Guarded library calls: one try scope, one library operation, a caught failure becomes an
 * ErrorRecord. See guarded_calls.h for the convention. No C++ frame is ever inside a try scope. */
#include "qx_mupdf/guarded_calls.h"

#include "guarded_failure.h"
#include "regular_file_stream.h"

#include <stdlib.h>
#include <string.h>

/* Handed out when the C runtime cannot allocate a record; never freed (error_from_record knows). */
const ErrorRecord GUARDED_OUT_OF_MEMORY_RECORD = {FZ_ERROR_MEMORY,
                                                  (char*)"out of memory while recording a failure"};

/* Must run inside fz_catch, while the caught code and message are still those of this failure. */
void record_failure(fz_context* ctx, ErrorRecord** error)
{
    ErrorRecord* record = (ErrorRecord*)malloc(sizeof *record);
    char* message = strdup(fz_caught_message(ctx));
    /* Either allocation may have failed alone; free accepts NULL, so both are released without
       asking which one it was. */
    if (!record || !message) {
        free(record);
        free(message);
        *error = (ErrorRecord*)&GUARDED_OUT_OF_MEMORY_RECORD;
        return;
    }
    /* 1.21.1 can lose the code of a failure that is rethrown after a nested try scope completed
     * (it rethrows with "no error"): such a failure is an ordinary one. */
    record->code = fz_caught(ctx) == FZ_ERROR_NONE ? FZ_ERROR_GENERIC : fz_caught(ctx);
    record->message = message;
    *error = record;
}

/* The shape of every call: RESULT = OPERATION inside the try scope; on failure the record is
 * written and FAILURE returned. */
#define GUARDED_VALUE(type, failure, operation)    \
    type volatile result = failure;                \
    fz_try(ctx) { result = (operation); }          \
    fz_catch(ctx)                                  \
    {                                              \
        record_failure(ctx, error);                \
        return failure;                            \
    }                                              \
    return result

/* Has no return in its catch block, so it must stay the last statement of a function. Success
   leaves *error untouched, which is why callers set it to NULL beforehand. */
#define GUARDED_VOID(operation)         \
    fz_try(ctx) { operation; }          \
    fz_catch(ctx)                       \
    {                                   \
        record_failure(ctx, error);     \
    }

/* Reports failure only as NULL, without a record. The caller keeps ownership of whatever the
   locks' user pointer refers to, and must keep it alive as long as the context. */
fz_context* create_context(const fz_alloc_context* alloc, const fz_locks_context* locks)
{
    /* The linked library's own header version: the library refuses any other. */
    fz_context* ctx = fz_new_context(alloc, locks, FZ_STORE_UNLIMITED);
    if (!ctx)
        return NULL;
    /* Registering can throw, and outside a try scope there would be nothing to catch it. The
       half-ready context is dropped on that path. */
    fz_try(ctx) { fz_register_document_handlers(ctx); }
    fz_catch(ctx)
    {
        fz_drop_context(ctx);
        return NULL;
    }
    /* Replaces the library's default callbacks, which print to stderr. create_global_context
       installs its own receivers afterwards. */
    fz_set_error_callback(ctx, NULL, NULL);
    fz_set_warning_callback(ctx, NULL, NULL);
    return ctx;
}

/* Returns a new pixmap that the caller must drop, and leaves the source as it was. The closing 1
   asks the library to keep the alpha channel. */
fz_pixmap* guarded_pixmap_convert(fz_context* ctx, fz_pixmap* pixmap, fz_colorspace* target,
                                  fz_color_params params, ErrorRecord** error)
{
    GUARDED_VALUE(fz_pixmap*, NULL, fz_convert_pixmap(ctx, pixmap, target, NULL, NULL, params, 1));
}

/* An advance of 0 can be a real answer, so only *error tells a failure. */
float guarded_glyph_advance(fz_context* ctx, fz_font* font, uint32_t glyph, uint8_t wmode,
                            ErrorRecord** error)
{
    GUARDED_VALUE(float, 0.0f, fz_advance_glyph(ctx, font, (int)glyph, wmode));
}

/* The caller owns the returned path. NULL can also come without a record, for a font that has no
   outlines, such as Type 3. */
fz_path* guarded_glyph_outline(fz_context* ctx, fz_font* font, uint32_t glyph,
                               const fz_matrix* matrix, ErrorRecord** error)
{
    GUARDED_VALUE(fz_path*, NULL, fz_outline_glyph(ctx, font, (int)glyph, *matrix));
}

/* The library's Type 3 glyph renderer (declared in its internal glyph-imp.h): the glyph's
 * procedure drawn in colour into a pixmap of the model when it sets its own colour (d0), as a
 * mask otherwise. The public renderer always asks for a mask. */
fz_pixmap* fz_render_t3_glyph_pixmap(fz_context* ctx, fz_font* font, int cid, fz_matrix trm,
                                     fz_colorspace* model, const fz_irect* scissor, int aa);

/* The infinite scissor leaves the glyph unclipped; 8 is the antialiasing level, the same as in the
   public renderer's call below. */
static fz_pixmap* render_t3_glyph(fz_context* ctx, fz_font* font, uint32_t glyph,
                                  const fz_matrix* matrix, fz_colorspace* color_model,
                                  ErrorRecord** error)
{
    GUARDED_VALUE(fz_pixmap*, NULL,
                  fz_render_t3_glyph_pixmap(ctx, font, (int)glyph, *matrix, color_model,
                                            &fz_infinite_irect, 8));
}

fz_pixmap* guarded_glyph_render(fz_context* ctx, fz_font* font, uint32_t glyph,
                                const fz_matrix* matrix, fz_colorspace* color_model,
                                ErrorRecord** error)
{
    fz_matrix copy = *matrix;
    /* A font without a FreeType face but with glyph procedures is a Type 3 font. Only that kind
       may need color_model; the public renderer below takes no model. */
    if (!fz_font_ft_face(ctx, font) && fz_font_t3_procs(ctx, font))
        return render_t3_glyph(ctx, font, glyph, matrix, color_model, error);
    GUARDED_VALUE(fz_pixmap*, NULL,
                  fz_render_glyph_pixmap(ctx, font, (int)glyph, &copy, &fz_infinite_irect, 8));
}

/* The NULL means no mask. The image keeps its own reference to the pixmap, so the caller still has
   to drop the one it holds. */
fz_image* guarded_pixmap_derive(fz_context* ctx, fz_pixmap* pixmap, ErrorRecord** error)
{
    GUARDED_VALUE(fz_image*, NULL, fz_new_image_from_pixmap(ctx, pixmap, NULL));
}

fz_pixmap* guarded_image_pixmap(fz_context* ctx, fz_image* image, ErrorRecord** error)
{
    /* Without a matrix the library has no target size to reduce to, so the image is decoded at
       full size. */
    GUARDED_VALUE(fz_pixmap*, NULL, fz_get_pixmap_from_image(ctx, image, NULL, NULL, NULL, NULL));
}

fz_pixmap* guarded_image_pixmap_halved(fz_context* ctx, fz_image* image, int halvings, ErrorRecord** error)
{
    /* The library halves as often as the image stays at least 2 pixels larger than the size
     * asked for on both sides: asking for 2 less than the halved size gives exactly `halvings`. */
    const int width = (image->w >> halvings) - 2;
    /* A height of 1000 with 2 halvings asks for 250 - 2 = 248. Halving to 500 and to 250 still
       leaves 2 to spare, halving to 125 does not, so the library stops after two. */
    const int height = (image->h >> halvings) - 2;
    /* Keeps the scale at 1 or more: a side of 4 with 1 halving would otherwise ask for 0. */
    fz_matrix ctm = fz_scale((float)(width > 1 ? width : 1), (float)(height > 1 ? height : 1));
    GUARDED_VALUE(fz_pixmap*, NULL, fz_get_pixmap_from_image(ctx, image, NULL, &ctm, NULL, NULL));
}

/* The caller owns the path and must drop it, even when a later call that adds to it fails. */
fz_path* guarded_path_new(fz_context* ctx, ErrorRecord** error)
{
    GUARDED_VALUE(fz_path*, NULL, fz_new_path(ctx));
}

void guarded_path_moveto(fz_context* ctx, fz_path* path, float x, float y, ErrorRecord** error)
{
    GUARDED_VOID(fz_moveto(ctx, path, x, y));
}

/* Needs a current point: before any moveto the library just warns and ignores the line, and no
   record is written. */
void guarded_path_lineto(fz_context* ctx, fz_path* path, float x, float y, ErrorRecord** error)
{
    GUARDED_VOID(fz_lineto(ctx, path, x, y));
}

void guarded_path_close(fz_context* ctx, fz_path* path, ErrorRecord** error)
{
    GUARDED_VOID(fz_closepath(ctx, path));
}

size_t guarded_path_pack_flat(fz_context* ctx, uint8_t* buffer, size_t size, const fz_path* path,
                              ErrorRecord** error)
{
    GUARDED_VALUE(size_t, 0, path_pack_flat(ctx, buffer, size, path));
}

/* The walker's callbacks run inside the try scope, so an fz_throw from one of them ends the walk
   and arrives here as a record. */
void guarded_path_walk(fz_context* ctx, const fz_path* path, const fz_path_walker* walker,
                       void* arg, ErrorRecord** error)
{
    GUARDED_VOID(fz_walk_path(ctx, path, walker, arg));
}

/* *out is written only on success, so page_bounds fills its rectangle with fz_empty_rect before
   calling. */
void guarded_page_bounds(fz_rect* out, fz_context* ctx, fz_page* page, ErrorRecord** error)
{
    GUARDED_VOID(*out = fz_bound_page(ctx, page));
}

/* Runs the page contents alone, without annotations or widgets; guarded_annotation_run draws an
   annotation. */
void guarded_page_run(fz_context* ctx, fz_page* page, fz_device* device, const fz_matrix* matrix,
                      fz_cookie* cookie, ErrorRecord** error)
{
    GUARDED_VOID(fz_run_page_contents(ctx, page, device, *matrix, cookie));
}

/* NULL without a record means a page with no links. The caller drops the returned list. */
fz_link* guarded_page_links(fz_context* ctx, fz_page* page, ErrorRecord** error)
{
    GUARDED_VALUE(fz_link*, NULL, fz_load_links(ctx, page));
}

/* fz_calloc zeroes the cookie, so its abort flag starts cleared. The memory comes from the
   context's allocator and must go back through fz_free, not free. */
fz_cookie* guarded_cookie_new(fz_context* ctx, ErrorRecord** error)
{
    GUARDED_VALUE(fz_cookie*, NULL, (fz_cookie*)fz_calloc(ctx, 1, sizeof(fz_cookie)));
}

/* The bytes are copied, so the caller may release data as soon as this returns. */
fz_buffer* guarded_buffer_from_bytes(fz_context* ctx, const void* data, size_t size,
                                     ErrorRecord** error)
{
    GUARDED_VALUE(fz_buffer*, NULL, fz_new_buffer_from_copied_data(ctx, (const unsigned char*)data, size));
}

/* Takes no length: source must hold at least GUARDED_EMBEDDED_IMAGE_SIZE readable bytes. */
void guarded_buffer_append(fz_context* ctx, fz_buffer* buffer, const void* source,
                           ErrorRecord** error)
{
    GUARDED_VOID(fz_append_data(ctx, buffer, source, GUARDED_EMBEDDED_IMAGE_SIZE));
}

fz_document* guarded_document_open(fz_context* ctx, const char* file_name, ErrorRecord** error)
{
    /* Both are set inside the try scope and read after it, so they must be volatile to survive the
       longjmp of a failure. */
    fz_stream* volatile stream = NULL;
    fz_document* volatile document = NULL;
    fz_try(ctx)
    {
        /* As fz_open_document, whose handlers all open from a stream: the kind comes from the
         * name, the bytes from a stream that only a regular file can give. */
        stream = open_regular_file_stream(ctx, file_name);
        document = fz_open_document_with_stream(ctx, file_name, stream);
    }
    /* Runs on success and on failure, before the catch block. An opened document holds its own
       reference to the stream, and dropping NULL is allowed when the stream was never opened. */
    fz_always(ctx) { fz_drop_stream(ctx, stream); }
    fz_catch(ctx)
    {
        record_failure(ctx, error);
        return NULL;
    }
    return document;
}

fz_document* guarded_document_open_memory(fz_context* ctx, fz_buffer* buffer, const char* magic,
                                          ErrorRecord** error)
{
    fz_stream* volatile stream = NULL;
    fz_document* volatile document = NULL;
    /* The one path that returns NULL without writing a record; adopt_document turns that pair into
       a "no document" error. */
    if (!magic)
        return NULL;
    fz_try(ctx)
    {
        stream = fz_open_buffer(ctx, buffer);
        document = fz_open_document_with_stream(ctx, magic, stream);
    }
    fz_always(ctx) { fz_drop_stream(ctx, stream); }
    fz_catch(ctx)
    {
        record_failure(ctx, error);
        return NULL;
    }
    return document;
}

uint8_t guarded_password_needed(fz_context* ctx, fz_document* document, ErrorRecord** error)
{
    GUARDED_VALUE(uint8_t, 0, fz_needs_password(ctx, document) ? 1 : 0);
}

/* The library answers with bits telling which password matched, so 2, 4 and 6 all become 1. A
   match also unlocks the document, so this comes before loading pages of an encrypted one. */
uint8_t guarded_password_check(fz_context* ctx, fz_document* document, const char* password,
                               ErrorRecord** error)
{
    GUARDED_VALUE(uint8_t, 0, fz_authenticate_password(ctx, document, password) ? 1 : 0);
}

int32_t guarded_chapter_count(fz_context* ctx, fz_document* document, ErrorRecord** error)
{
    GUARDED_VALUE(int32_t, 0, fz_count_chapters(ctx, document));
}

/* An empty chapter and a failure both give 0; only *error tells them apart. */
int32_t guarded_chapter_page_count(fz_context* ctx, fz_document* document, int32_t chapter,
                                   ErrorRecord** error)
{
    GUARDED_VALUE(int32_t, 0, fz_count_chapter_pages(ctx, document, chapter));
}

/* number counts from 0 through the whole document, not within a chapter. The caller owns the
   returned page. */
fz_page* guarded_page_at(fz_context* ctx, fz_document* document, int32_t number,
                         ErrorRecord** error)
{
    GUARDED_VALUE(fz_page*, NULL, fz_load_page(ctx, document, number));
}

/* NULL without a record means that the document has no outline. */
fz_outline* guarded_outline(fz_context* ctx, fz_document* document, ErrorRecord** error)
{
    GUARDED_VALUE(fz_outline*, NULL, fz_load_outline(ctx, document));
}

/* The failure value is the library's own "no destination", which an unresolvable link may give
   too, so *error must be checked. */
fz_link_dest guarded_resolve_link_dest(fz_context* ctx, fz_document* document, const char* uri,
                                       ErrorRecord** error)
{
    GUARDED_VALUE(fz_link_dest, fz_make_link_dest_none(), fz_resolve_link_dest(ctx, document, uri));
}

/* The failure value 0 is also PDF_ANNOT_TEXT, so check *error before passing the result to
   annotation_kind, or a failure would read as a text note. */
int32_t guarded_annotation_type(fz_context* ctx, pdf_annot* annotation, ErrorRecord** error)
{
    GUARDED_VALUE(int32_t, 0, (int32_t)pdf_annot_type(ctx, annotation));
}

/* Ask this before guarded_annotation_author: the library throws when the annotation's type cannot
   have an author. */
uint8_t guarded_annotation_has_author(fz_context* ctx, pdf_annot* annotation, ErrorRecord** error)
{
    GUARDED_VALUE(uint8_t, 0, pdf_annot_has_author(ctx, annotation) ? 1 : 0);
}

/* The string belongs to the library and is not for the caller to free; copy it before the
   annotation changes or goes away. */
const char* guarded_annotation_author(fz_context* ctx, pdf_annot* annotation, ErrorRecord** error)
{
    GUARDED_VALUE(const char*, NULL, pdf_annot_author(ctx, annotation));
}

const char* guarded_annotation_contents(fz_context* ctx, pdf_annot* annotation,
                                        ErrorRecord** error)
{
    GUARDED_VALUE(const char*, NULL, pdf_annot_contents(ctx, annotation));
}

void guarded_annotation_bounds(fz_rect* out, fz_context* ctx, pdf_annot* annotation,
                               ErrorRecord** error)
{
    GUARDED_VOID(*out = pdf_bound_annot(ctx, annotation));
}

void guarded_annotation_run(fz_context* ctx, pdf_annot* annotation, fz_device* device,
                            const fz_matrix* matrix, fz_cookie* cookie, ErrorRecord** error)
{
    GUARDED_VOID(pdf_run_annot(ctx, annotation, device, *matrix, cookie));
}

/* On success *out holds a ready converter, which must be released with fz_drop_color_converter
   after use. */
void guarded_color_convert(fz_color_converter* out, fz_context* ctx, fz_colorspace* source,
                           fz_colorspace* target, fz_color_params params, ErrorRecord** error)
{
    GUARDED_VOID(fz_find_color_converter(ctx, out, source, target, NULL, params));
}

/* Closing finishes pending output and can throw, so it is a guarded step of its own, done before
   the device is dropped. */
void guarded_device_close(fz_context* ctx, fz_device* device, ErrorRecord** error)
{
    GUARDED_VOID(fz_close_device(ctx, device));
}
