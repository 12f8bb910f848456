/*
 * Registers the embedded faces in one pass and sorts each key into the icon, monospace or
 * proportional family, whose face order follows the embedded list.
 */
#include "qx_res/fonts/embedded_fonts.hpp"
#include "ui/gui_config.hpp"

namespace qx::core::ui {

gui::FontSet font_definitions() {
    gui::FontSet set;
    gui::FontFamily proportional{PROPORTIONAL_FAMILY, {}};
    gui::FontFamily monospace{MONOSPACE_FAMILY, {"NotoSansMono"}};
    gui::FontFamily icons{icon_font_family(), {}};
    for (const res::fonts::EmbeddedFont& font : res::fonts::embedded_fonts()) {
        set.faces.push_back(gui::FontFace{std::string(font.key), font.data, 0, nullptr});
        if (font.key == icon_font_family()) {
            icons.faces.emplace_back(font.key);
        } else if (font.key != "NotoSansMono") {
            proportional.faces.emplace_back(font.key);
        }
    }
    // The proportional faces go behind the monospace one, so that family has them too; this must
    // copy them before `proportional` is moved from below.
    monospace.faces.insert(monospace.faces.end(), proportional.faces.begin(), proportional.faces.end());
    set.families.push_back(std::move(monospace));
    set.families.push_back(std::move(proportional));
    set.families.push_back(std::move(icons));
    return set;
}

}  // namespace qx::core::ui
