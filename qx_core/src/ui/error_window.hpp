#pragma once
// The main window's "Error" window: a failure that the user caused and that only a worker learnt
// of (the log file that could not be shown), centred over the window until "Close".

#include "ui/ui_state.hpp"

#include <optional>
#include <string>

namespace qx::core::ui {

// Takes a failure the worker handed over (a newer one replaces the text shown) and draws the
// window while there is a text.
void error_window(std::optional<std::string>& text, WorkerFailure& arrived);

}  // namespace qx::core::ui
