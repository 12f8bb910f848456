// Arbitrary bytes opened through the binding: the first byte picks the document type, the rest is
// the file. Every page (at most 4) is bounded and run, contents and annotations, into a device that
// draws nothing. Any failure must come back as an error record: no crash, no hang, no output.
#include "null_device.h"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/errors.hpp"
#include "qx_mupdf/guarded_calls.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr int MAX_PAGES = 4;

// Consumes a record: the fuzzer only checks that failures arrive as values.
void consume(ErrorRecord*& error)
{
    if (error)
        (void)qx::mupdf::error_from_record(error);
    error = nullptr;
}

const char* document_type(std::uint8_t selector)
{
    static const char* const IMAGE_TYPES[] = {"png", "jpg", "bmp", "tif"};
    return selector < 0xC0 ? "application/pdf" : IMAGE_TYPES[selector % 4];
}

void run_page(fz_context* ctx, fz_document* document, int number)
{
    ErrorRecord* error = nullptr;
    fz_page* page = guarded_page_at(ctx, document, number, &error);
    consume(error);
    if (!page)
        return;
    fz_rect bounds = fz_empty_rect;
    guarded_page_bounds(&bounds, ctx, page, &error);
    consume(error);
    if (fz_device* device = fuzz_new_null_device(ctx)) {
        const fz_matrix flip = fz_make_matrix(1, 0, 0, -1, 0, 0);
        guarded_page_run(ctx, page, device, &flip, nullptr, &error);
        consume(error);
        if (pdf_page* pdf = pdf_page_from_fz_page(ctx, page)) {
            for (pdf_annot* annot = pdf_first_annot(ctx, pdf); annot; annot = pdf_next_annot(ctx, annot)) {
                fz_rect rect;
                guarded_annotation_bounds(&rect, ctx, annot, &error);
                consume(error);
                (void)guarded_annotation_type(ctx, annot, &error);
                consume(error);
                (void)guarded_annotation_contents(ctx, annot, &error);
                consume(error);
                guarded_annotation_run(ctx, annot, device, &flip, nullptr, &error);
                consume(error);
            }
        }
        fz_close_device(ctx, device);  // a null device closes without failing
        fz_drop_device(ctx, device);
    }
    fz_link* links = guarded_page_links(ctx, page, &error);
    consume(error);
    fz_drop_link(ctx, links);
    fz_drop_page(ctx, page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    fz_context* ctx = qx::mupdf::thread_context();
    ErrorRecord* error = nullptr;
    fz_buffer* buffer = guarded_buffer_from_bytes(ctx, data + 1, size - 1, &error);
    consume(error);
    if (!buffer)
        return 0;
    fz_document* document = guarded_document_open_memory(ctx, buffer, document_type(data[0]), &error);
    consume(error);
    fz_drop_buffer(ctx, buffer);
    if (!document)
        return 0;

    if (guarded_password_needed(ctx, document, &error))
        (void)guarded_password_check(ctx, document, "", &error);
    consume(error);
    fz_outline* outline = guarded_outline(ctx, document, &error);
    consume(error);
    fz_drop_outline(ctx, outline);
    int pages = 0;
    const int chapters = guarded_chapter_count(ctx, document, &error);
    consume(error);
    for (int chapter = 0; chapter < chapters && pages < MAX_PAGES; ++chapter) {
        pages += guarded_chapter_page_count(ctx, document, chapter, &error);
        consume(error);
    }
    for (int number = 0; number < pages && number < MAX_PAGES; ++number)
        run_page(ctx, document, number);

    fz_drop_document(ctx, document);
    fz_empty_store(ctx);  // the store is unlimited; keep every run independent
    return 0;
}
