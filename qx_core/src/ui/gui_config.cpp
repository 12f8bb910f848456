#include "ui/gui_config.hpp"

#include "qx_gui/kit/text.hpp"

namespace qx::core::ui {

const std::string& icon_font_family() {
    static const std::string family = "Phosphor";
    return family;
}

void configure_gui_context(gui::GuiContext& context) {
    ImGuiStyle& style = context.base_style();
    style.Colors[ImGuiCol_Text] = ImVec4(TEXT_GREY / 255.0F, TEXT_GREY / 255.0F, TEXT_GREY / 255.0F, 1.0F);
    style.HoverDelayNormal = TOOLTIP_DELAY_SECONDS;
    style.HoverFlagsForTooltipMouse = ImGuiHoveredFlags_DelayNormal | ImGuiHoveredFlags_NoSharedDelay;
    // The toolkit has no keyboard zoom, animations or selectable labels to turn off; keyboard
    // navigation stays off so that the arrows and Ctrl combinations reach the camera.
    context.io().ConfigFlags &= ~(ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad);
    context.mark_style_changed();
}

void configure_gui(engine::MainThread, std::optional<engine::ResMut<gui::Gui>> gui) {
    gui::kit::set_icon_family(icon_font_family());
    if (gui && (*gui)->context) configure_gui_context(*(*gui)->context);
}

}  // namespace qx::core::ui
