/*
 * Shows the latest failure handed over by a worker in a centred window and clears it when "Close"
 * is clicked.
 */
#include "ui/error_window.hpp"

#include "qx_gui/kit/text.hpp"
#include "qx_gui/kit/widget.hpp"

#include <imgui.h>

namespace qx::core::ui {

namespace kit = gui::kit;

void error_window(std::optional<std::string>& text, WorkerFailure& arrived) {
    if (auto failure = arrived.take()) text = std::move(*failure);
    if (!text) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The position is forced every frame with a centre pivot, so the window stays centred when its
    // height changes with the text.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5F, 0.5F));
    ImGui::SetNextWindowSize(ImVec2(kit::units(400.0F), 0.0F), ImGuiCond_Always);
    bool closed = false;
    if (ImGui::Begin("Error###ui_error_window", nullptr,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings)) {
        // The message goes in as an argument, not as the format, so percent signs in it are shown
        // as they are.
        ImGui::TextWrapped("%s", text->c_str());
        closed = kit::button("Close", kit::WidgetId::named("##ui_error_close")).clicked;
    }
    // ImGui needs End for every Begin, even one that returned false.
    ImGui::End();
    if (closed) text.reset();
}

}  // namespace qx::core::ui
