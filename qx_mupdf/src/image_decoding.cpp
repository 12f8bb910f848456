/*
 * Tells from an image's compressed format whether decoding it can halve its size.
 */
#include "qx_mupdf/image_decoding.hpp"

#include "qx_mupdf/context.hpp"

namespace qx::mupdf {

bool halves_while_decoding(fz_image* image)
{
    const fz_compressed_buffer* buffer = fz_compressed_image_buffer(thread_context(), image);
    // No compressed data to inspect, which counts as able to halve.
    if (buffer == nullptr)
        return true;
    switch (buffer->params.type) {
    case FZ_IMAGE_PNG:
    case FZ_IMAGE_GIF:
    case FZ_IMAGE_BMP:
    case FZ_IMAGE_TIFF:
    case FZ_IMAGE_PNM:
    case FZ_IMAGE_JXR:
    case FZ_IMAGE_JPX:
        return false;
    // Formats not listed above, JPEG among them, count as halving.
    default:
        return true;
    }
}

}  // namespace qx::mupdf
