#pragma once
// The moves through the location history: recording the view, storing it, and jumping back and
// forward. The camera is passed as its projection and transform; the camera's rotation is stored
// as the quaternion of its angle about +z.

#include "document/document.hpp"
#include "document/location.hpp"
#include "qx_render/camera.hpp"

#include <cstdint>

namespace qx::core::document {

// The view of a camera on `page`.
PageLocation location_of(const render::OrthographicProjection& projection, const render::Transform& transform,
                         std::uint64_t page);

// The history's only insertion: the cursor ends at the end, forward entries are gone, the oldest
// entry goes when the ring is full, and the same view is never stored twice in a row.
void push_location(LocationHistory& history, const PageLocation& location);

// Moves the camera to `location` (the transform's own scale stays) and requests its page, capped
// at the document's last page (0 without pages); `current` becomes `location`.
void apply_location(const PageLocation& location, Document& document, render::OrthographicProjection& projection,
                    render::Transform& transform);

// One frame's jump commands: nothing when neither or both are pending, else one step through the
// history, storing the view being left. A jump with nowhere to go is ignored.
void jump_in_history(Document& document, bool forward, bool backward, render::OrthographicProjection& projection,
                     render::Transform& transform);

}  // namespace qx::core::document
