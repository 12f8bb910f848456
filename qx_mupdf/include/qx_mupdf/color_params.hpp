#pragma once
// The library's colour parameters (rendering intent, black-point compensation, overprint and its
// mode) packed into one byte, as the capture records them with an image for the image builder.

#include <mupdf/fitz.h>

#include <cstdint>

namespace qx::mupdf {

// Intent in bits 0-1, black-point compensation in bit 2, overprint in bit 3, its mode in bit 4.
std::uint8_t pack_color_params(fz_color_params params);
fz_color_params unpack_color_params(std::uint8_t bits);

}  // namespace qx::mupdf
