#pragma once
// The UI harness with everything the toolbar borrows: the action slots, the mouse mode, the
// recent files and the layout record; a Document of n pages; clicks, typing and widget search.

#include "../ui_harness.hpp"
#include "capture/page_progress.hpp"
#include "input/mouse_mode.hpp"
#include "settings/recent_files.hpp"
#include "ui/toolbar/toolbar.hpp"

#include <imgui_internal.h>

#include <optional>
#include <string>

namespace qx::core::testing {

struct ToolbarHarness : UiHarness {
    explicit ToolbarHarness(gui::FontSet fonts = {}, std::string default_family = {})
        : UiHarness(1, std::move(fonts), std::move(default_family)) {
        add_slot<document::JumpBackward>();
        add_slot<document::JumpForward>();
        add_slot<input::FitPage>();
        add_slot<input::FillPage>();
        add_slot<input::CenterHorizontally>();
        add_slot<input::CenterVertically>();
        add_slot<input::ZoomCamera>();
        add_slot<input::SetCameraZoom>();
        add_slot<input::RotateCamera>();
        add_slot<loading::PickDocument>();
        add_slot<loading::LoadDocument>();
        app.insert_resource(input::ActiveMouseMode{});
        app.insert_resource(settings::RecentFiles{});
        app.insert_resource(ui::ToolbarLayout{});
    }
    template <class T>
    void add_slot() {
        app.insert_resource(utils::Action<T>{});
    }

    // A Document of `pages` pages, on page `current`.
    document::Document& open(std::uint64_t pages, std::uint64_t current = 0) {
        document::Document& doc = open_document(pages);
        doc.page_progress = capture::make_page_progress(pages);
        doc.page_count_value = pages;
        doc.current_page = current;
        return doc;
    }

    ui::ToolbarLayout& layout() { return app.world().resource_mut<ui::ToolbarLayout>(); }
    ImRect rect(ui::ToolbarControl control) { return layout()[control]; }
    input::ActiveMouseMode& mouse_mode() { return app.world().resource_mut<input::ActiveMouseMode>(); }
    render::Transform& transform() { return std::get<0>(*engine::Query<render::Transform&>(app.world()).single()); }
    render::OrthographicProjection& projection() {
        return std::get<0>(*engine::Query<render::OrthographicProjection&>(app.world()).single());
    }
    ui::VitrelCameraEffects& effects() { return std::get<0>(*engine::Query<ui::VitrelCameraEffects&>(app.world()).single()); }
    ImGuiContext& imgui() {
        context().make_current();
        return *ImGui::GetCurrentContext();
    }

    void move(ImVec2 at) { gui_input(gui::PointerMoved{at.x, at.y}); }
    void click(ImVec2 at, ImGuiMouseButton button = ImGuiMouseButton_Left) {
        move(at);
        frame();
        gui_input(gui::PointerButton{button, true});
        frame();
        gui_input(gui::PointerButton{button, false});
        frame();
    }
    void click(ui::ToolbarControl control, ImGuiMouseButton button = ImGuiMouseButton_Left) {
        click(rect(control).GetCenter(), button);
    }
    void key(ImGuiKey key) {
        gui_input(gui::KeyChanged{key, true});
        frame();
        gui_input(gui::KeyChanged{key, false});
        frame();
    }
    // One click on a field, then `text` typed over its selected number.
    void start_typing(ui::ToolbarControl field, const std::string& text) {
        click(field);
        frame();
        frame();
        gui_input(gui::TextTyped{text});
        frame();
    }
    // Whether a popup (menu) is open.
    bool popup_open() { return imgui().OpenPopupStack.Size > 0; }
    ImGuiWindow* popup_window(int level = 0) {
        ImGuiContext& g = imgui();
        return g.OpenPopupStack.Size > level ? g.OpenPopupStack[level].Window : nullptr;
    }
    bool tooltip_shown() {
        ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        return tooltip != nullptr && tooltip->Active;
    }
    float tooltip_width() {
        imgui();
        ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        // The extent of what the last frame drew in it.
        return tooltip != nullptr && tooltip->Active ? tooltip->DC.CursorMaxPos.x - tooltip->DC.CursorStartPos.x : 0.0F;
    }
    // Rests the pointer on `at` until the tooltip shows.
    void hover_until_tooltip(ImVec2 at) {
        move(at);
        for (int i = 0; i < 60 && !tooltip_shown(); ++i) frame();
        frame();  // sized to its contents
    }

    // Moves the pointer down the column x through [top, bottom) until the widget `id` is hovered.
    std::optional<ImVec2> find_widget(ImGuiID id, float x, float top, float bottom) {
        for (float y = top; y < bottom; y += 2.0F) {
            move(ImVec2(x, y));
            frame();
            if (imgui().HoveredId == id) return ImVec2(x, y);
        }
        return std::nullopt;
    }
};

}  // namespace qx::core::testing
