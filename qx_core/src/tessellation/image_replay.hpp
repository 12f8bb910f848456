#pragma once
// Drawing an image (an Image command, or a glyph that exists only as a bitmap): its cached tiles
// clipped by the clip in force become opaque ImageItems or transparent items.

#include "capture/capture_command.hpp"
#include "tessellation/pending_geometry.hpp"
#include "tessellation/replay_context.hpp"

#include <optional>

namespace qx::core::tessellation {

// The inverse of an invertible matrix (|determinant| above SINGULAR_DETERMINANT), else nothing.
std::optional<tess::Matrix> invert_matrix(const tess::Matrix& m);

// Draws the image with vertex order `order`; transparent pieces (as the transparency mode lets
// them be) and every piece inside a group take the next keys.
void draw_image(ReplayContext& replay, const capture::command::Image& image, std::uint32_t order, KeyPair& keys);

}  // namespace qx::core::tessellation
