#pragma once
// The kinds of colour space the library knows, in the program's own terms.

#include <cstdint>

struct fz_colorspace;

namespace qx::mupdf {

enum class ColorspaceKind : std::uint8_t { None, Gray, Rgb, Bgr, Cmyk, Lab, Indexed, Separation };

// The kind of `colorspace` (null: None), through the calling thread's context. The library reports
// one of its eight kinds; any other value is a broken invariant of the binding and panics.
ColorspaceKind colorspace_kind(fz_colorspace* colorspace);

}  // namespace qx::mupdf
