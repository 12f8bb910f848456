#pragma once
// The user's mouse mode and the command that switches it. The mode in effect is the override (the
// other mode while Space is held) when there is one, else the chosen mode.

#include <cstdint>
#include <optional>

#include "settings/value_types.hpp"

namespace qx::core::input {

using settings::MouseMode;

// Two bytes: the chosen mode and the override (0 Select, 1 Pan, 2 none).
struct ActiveMouseMode {
    MouseMode mode = MouseMode::Select;
    std::optional<MouseMode> override_mode() const {
        return override_byte == 2 ? std::nullopt : std::optional(static_cast<MouseMode>(override_byte));
    }
    void set_override(std::optional<MouseMode> m) { override_byte = m ? static_cast<std::uint8_t>(*m) : 2; }
    MouseMode effective() const { return override_mode().value_or(mode); }

    std::uint8_t override_byte = 2;
};
static_assert(sizeof(ActiveMouseMode) == 2);

// Switches the chosen mode to the other one; the override is left alone.
struct CycleMouseMode {};

constexpr MouseMode other_mode(MouseMode m) { return m == MouseMode::Select ? MouseMode::Pan : MouseMode::Select; }

}  // namespace qx::core::input
