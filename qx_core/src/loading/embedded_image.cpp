/*
 * Unscrambles the image bytes built into the program and opens them from memory as a document,
 * treating any failure as a panic because the data ships with the program.
 */
#include "loading/embedded_image.hpp"

#include "loading/embedded_image_scramble.hpp"
#include "qx_base/panic.hpp"
#include "qx_mupdf/context.hpp"

namespace qx::core::loading {

static_assert(sizeof(EMBEDDED_IMAGE) == GUARDED_EMBEDDED_IMAGE_SIZE);

std::vector<unsigned char> unscrambled_embedded_image() {
    std::vector<unsigned char> bytes(GUARDED_EMBEDDED_IMAGE_SIZE);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = embedded_image::unscramble(EMBEDDED_IMAGE[i], i);
    return bytes;
}

mupdf::DocumentHandle open_embedded_image() {
    const std::vector<unsigned char> bytes = unscrambled_embedded_image();
    fz_context* ctx = mupdf::thread_context();
    ErrorRecord* error = nullptr;
    fz_buffer* buffer = guarded_buffer_from_bytes(ctx, nullptr, 0, &error);
    // The call takes no length; the vector holds exactly GUARDED_EMBEDDED_IMAGE_SIZE bytes.
    if (error == nullptr) guarded_buffer_append(ctx, buffer, bytes.data(), &error);
    fz_document* document = nullptr;
    if (error == nullptr) document = guarded_document_open_memory(ctx, buffer, "image/jpeg", &error);
    // This drops the local reference on success and failure alike, so it comes before the error
    // test.
    fz_drop_buffer(ctx, buffer);
    if (error != nullptr) QX_PANIC("The embedded image should open: {}", mupdf::error_from_record(error).message);
    // The handle owns the document from here on, ahead of the password query.
    mupdf::DocumentHandle handle(document);
    const std::uint8_t needs_password = guarded_password_needed(ctx, document, &error);
    if (error != nullptr) QX_PANIC("The embedded image should open: {}", mupdf::error_from_record(error).message);
    QX_ASSERT(needs_password == 0, "The embedded image should need no password");
    return handle;
}

}  // namespace qx::core::loading
