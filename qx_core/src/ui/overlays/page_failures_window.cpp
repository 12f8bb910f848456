/*
 * Asks the Document for a failure notice on each call and, when there is one, shows it in a
 * centred window whose button sets a flag on that same Document.
 */
#include "ui/overlays/page_failures_window.hpp"

#include "document/page_failures.hpp"

namespace qx::core::ui {

std::optional<ImRect> page_failures_window(document::Document& document) {
    const std::optional<document::PageFailureNotice> notice = document::page_failure_notice(document);
    if (!notice) return std::nullopt;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5F, 0.5F));
    ImGui::SetNextWindowSize(ImVec2(400.0F, 0.0F), ImGuiCond_Always);
    std::optional<ImRect> close;
    if (ImGui::Begin("Error##page_failures", nullptr,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::PushTextWrapPos(0.0F);
        ImGui::TextUnformatted(notice->message.c_str());
        ImGui::TextUnformatted(notice->reason.c_str());
        ImGui::PopTextWrapPos();
        // The notice was fetched before the click, so the window is still finished in this frame;
        // the flag can matter from the next call on.
        if (ImGui::Button("Close", ImVec2(ImGui::GetContentRegionAvail().x, 0.0F))) document.page_failures_closed = true;
        close = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    }
    // ImGui wants an End for each Begin, even one that returned false; `close` is then empty, as
    // it is without a notice.
    ImGui::End();
    return close;
}

}  // namespace qx::core::ui
