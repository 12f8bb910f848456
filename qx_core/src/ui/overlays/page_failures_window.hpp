#pragma once
// The "Error" window of a load whose pages failed (document/page_failures.hpp): the message, the
// reason wrapped at the window's width, and "Close", which closes the notice for this load.

#include "document/document.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>

namespace qx::core::ui {

// Draws the window when the Document has a notice; the Close button's rectangle when drawn.
std::optional<ImRect> page_failures_window(document::Document& document);

}  // namespace qx::core::ui
