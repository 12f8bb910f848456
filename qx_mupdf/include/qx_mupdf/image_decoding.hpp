#pragma once
// How the library decodes an image: kinds it decodes in a stream (JPEG, the filters of PDF images)
// it can halve while it reads them; kinds it decodes whole first (PNG, TIFF, GIF, BMP, PNM,
// JPEG XR, JPEG 2000) it cannot.

struct fz_image;

namespace qx::mupdf {

// Whether the library halves `image` while it decodes it (a compressed image of a streamed kind);
// an image that is already pixels counts as halving (it costs no decoding). Through the calling
// thread's context; cannot fail.
bool halves_while_decoding(fz_image* image);

}  // namespace qx::mupdf
