#pragma once
// The main camera's effects component: the start of the animated page effect (set while it runs)
// and dark mode (the final pass inverts colours). The render passes read it; the toolbar flips
// dark mode; the main window system finds the main camera by it.

#include <chrono>
#include <optional>

namespace qx::core::ui {

using Instant = std::chrono::steady_clock::time_point;

struct VitrelCameraEffects {
    std::optional<Instant> dezari_start;
    bool dark_mode = false;
};

}  // namespace qx::core::ui
