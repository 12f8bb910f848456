#pragma once
// A horizontal separator with `points` of space in all, half above and half below its line.

namespace qx::core::ui {

void spaced_separator(float points);

}  // namespace qx::core::ui
