#pragma once
// FitRect: the camera command that brings a world rectangle into view.

#include "capture/layered_rtree.hpp"
#include "settings/value_types.hpp"

namespace qx::core::input {

struct FitRect {
    capture::Box rect{};  // world units
    float margin = 0.0F;  // fraction of the window left around the rectangle
    bool maintain_rotation = false;
    bool maintain_zoom = false;
    settings::CenteringMode horizontal = settings::CenteringMode::Always;
    settings::CenteringMode vertical = settings::CenteringMode::Always;
    bool operator==(const FitRect&) const = default;
};

}  // namespace qx::core::input
