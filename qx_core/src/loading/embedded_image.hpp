#pragma once
// The image built into the program (a JPEG of GUARDED_EMBEDDED_IMAGE_SIZE bytes, stored scrambled;
// the array is generated at build time).

#include "qx_mupdf/document.hpp"
#include "qx_mupdf/guarded_calls.h"

#include <vector>

namespace qx::core::loading {

extern const unsigned char EMBEDDED_IMAGE[GUARDED_EMBEDDED_IMAGE_SIZE];

// The JPEG's bytes.
std::vector<unsigned char> unscrambled_embedded_image();

// The image as a library document ("image/jpeg"), opened from memory. A failure, or a password
// asked for, is a broken invariant.
mupdf::DocumentHandle open_embedded_image();

}  // namespace qx::core::loading
