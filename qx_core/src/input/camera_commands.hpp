#pragma once
// The fifteen camera commands, each sent through its Action<T> and applied by the camera actions
// handler. Screen positions and deltas are logical pixels (origin top-left, y down); angles are
// radians, counter-clockwise; a zoom level of 1 is actual size at the screen's dpi.

#include "document/links.hpp"
#include "input/fit_rect.hpp"

#include <cstdint>
#include <optional>

namespace qx::core::input {

struct Vec2 {
    float x = 0.0F;
    float y = 0.0F;
    bool operator==(const Vec2&) const = default;
};

// How a link shows its target page: the fit of the Document's page destination.
using LinkDestination = document::PageDestination;

struct ToggleDarkMode {};
struct MoveCamera {  // world units
    Vec2 delta;
};
struct ScreenMoveCamera {  // the content dragged by `delta`
    Vec2 delta;
};
struct RotateCamera {  // by `angle`, snapped to a multiple of `step` when given
    std::optional<float> step;
    float angle = 0.0F;
};
struct ScreenRotateCamera {  // by the angle from `from` to `to` about the viewport centre
    Vec2 from;
    Vec2 to;
};
struct SetCameraRotation {
    float angle = 0.0F;
};
struct ZoomCamera {  // about the view centre
    float factor = 1.0F;
};
struct ScreenZoomCamera {  // keeping the point under `position` fixed
    Vec2 position;
    float factor = 1.0F;
};
struct SetCameraZoom {
    float zoom = 1.0F;
};
struct CenterHorizontally {};
struct CenterVertically {};
struct FitLinkTarget {
    std::uint64_t page = 0;
    LinkDestination destination;
};
struct FitPage {};
struct FillPage {};

}  // namespace qx::core::input
