#pragma once
// Draw-list callbacks that are markers, never called: the snapshot reads them as switches of the
// renderer's pipeline for the commands that follow in the same list.

#include <imgui.h>

namespace qx::gui::kit::detail {

void premultiplied_on(const ImDrawList*, const ImDrawCmd*);
void premultiplied_off(const ImDrawList*, const ImDrawCmd*);

}  // namespace qx::gui::kit::detail
