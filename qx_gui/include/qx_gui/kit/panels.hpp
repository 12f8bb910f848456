#pragma once
// Panels: fixed windows along the display's edges, stacked from the edge inwards in the order
// they are drawn, below every floating window. What they leave free is the free rectangle.
//
//   PanelLayout layout;                        // once per frame, after the frame began
//   if (layout.begin_top("##toolbar", {...})) { ...; } layout.end();
//   if (layout.begin_left("##settings", {...})) { ...; } layout.end();
//   ImRect free = layout.free_rect();          // in toolkit units
//
// `end` must follow every `begin_*`, whatever it returned. Sizes are points.

#include "qx_gui/kit/widget.hpp"

#include <string_view>

namespace qx::gui::kit {

// A panel's inner margins, in points. The toolkit pads both sides of a window alike, so the left
// margin holds on the right too; a bottom margin beyond the top one is left under the contents.
struct PanelMargins {
    float left = 8.0F;
    float right = 8.0F;
    float top = 8.0F;
    float bottom = 8.0F;
};

struct EdgePanel {
    float min_height = 20.0F;  // top and bottom panels: content-high, at least this
    PanelMargins margins{};
    bool separator = true;
};

struct SidePanel {
    float default_width = 300.0F;
    float min_width = 96.0F;  // resizable from its inner edge, never narrower
    PanelMargins margins{};
    bool separator = true;
};

class PanelLayout {
public:
    // The free rectangle starts as the whole display.
    PanelLayout();

    bool begin_top(std::string_view fixed_id, const EdgePanel& panel);
    bool begin_bottom(std::string_view fixed_id, const EdgePanel& panel);
    bool begin_left(std::string_view fixed_id, const SidePanel& panel);
    void end();

    // The area no panel covers (toolkit units); its size never goes below 0.
    ImRect free_rect() const;

private:
    enum class Edge { Top, Bottom, Left };
    bool begin(std::string_view fixed_id, Edge edge, float size, float min_size, const PanelMargins& margins, bool separator);

    ImRect free_;
    Edge edge_ = Edge::Top;
    bool open_ = false;
    int pushed_vars_ = 0;
    float extra_bottom_ = 0.0F;
};

}  // namespace qx::gui::kit
