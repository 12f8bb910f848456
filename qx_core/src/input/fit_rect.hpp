#pragma once
// FitRect: the camera command that brings a world rectangle into view.

#include "settings/value_types.hpp"

namespace qx::core::input {

struct FitRect {
    float min_x = 0.0F;  // the rectangle, in world units
    float min_y = 0.0F;
    float max_x = 0.0F;
    float max_y = 0.0F;
    float margin = 0.0F;  // fraction of the window left around the rectangle
    bool maintain_rotation = false;
    bool maintain_zoom = false;
    settings::CenteringMode horizontal = settings::CenteringMode::Always;
    settings::CenteringMode vertical = settings::CenteringMode::Always;
    bool operator==(const FitRect&) const = default;
};

}  // namespace qx::core::input
