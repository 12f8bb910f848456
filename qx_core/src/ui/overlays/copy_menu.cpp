#include "ui/overlays/copy_menu.hpp"

#include "qx_gui/kit/widget.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace qx::core::ui {

namespace kit = gui::kit;

namespace {

// A fixed id, whatever window the frame is in; the deferred opening lives in the toolkit's
// storage of that window, per GUI context like the popup itself.
ImGuiID popup_id() { return ImHashStr("copy_context_menu"); }
ImGuiID pending_key() { return ImHashStr("copy_context_menu_pending"); }

bool any_press() {
    for (int button = 0; button < ImGuiMouseButton_COUNT; ++button) {
        if (ImGui::IsMouseClicked(button)) return true;
    }
    return false;
}

}  // namespace

void copy_context_menu(CopyMenuState& menu) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(kit::units(4.0F), kit::units(4.0F)));
    // Every entry as wide as the widest (or the popup), one frame high; sizes go to the kit in points.
    const float padding = 2.0F * ImGui::GetStyle().FramePadding.x;
    const float widest = std::max(ImGui::CalcTextSize("Copy Selected").x, ImGui::CalcTextSize("Copy Link").x) + padding;
    const float per_point = kit::units(1.0F);
    const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, widest) / per_point, ImGui::GetFrameHeight() / per_point);
    bool chosen = false;
    const auto entry = [&](std::string_view text, const std::optional<std::string>& value, const char* id) {
        if (!value) return;
        if (kit::button(text, kit::WidgetId::named(id), size).clicked) {
            ImGui::SetClipboardText(value->c_str());
            ImGui::CloseCurrentPopup();
            chosen = true;
        }
    };
    entry("Copy Selected", menu.selection, "copy_selected");
    entry("Copy Link", menu.link, "copy_link");
    ImGui::PopStyleVar();
    if (chosen) {
        menu.selection.reset();
        menu.link.reset();
    }
}

void copy_menu_popup(CopyMenuState& menu, bool arrived, bool offered) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    if (!offered || (!menu.selection && !menu.link)) {
        storage->SetBool(pending_key(), false);
        return;
    }
    if (arrived || storage->GetBool(pending_key(), false)) {
        const bool press = any_press();
        storage->SetBool(pending_key(), press);
        if (!press) ImGui::OpenPopupEx(popup_id());
    }
    if (ImGui::BeginPopupEx(popup_id(), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                            ImGuiWindowFlags_NoSavedSettings)) {
        copy_context_menu(menu);
        ImGui::EndPopup();
    }
}

bool copy_menu_open() { return ImGui::IsPopupOpen(popup_id(), ImGuiPopupFlags_AnyPopupLevel); }

}  // namespace qx::core::ui
