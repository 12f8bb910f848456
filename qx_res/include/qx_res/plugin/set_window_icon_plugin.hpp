#pragma once
// Gives the program's windows its embedded icon at start-up (on X11 the window manager sees it
// as _NET_WM_ICON).

#include "qx_engine/plugin.hpp"
#include "qx_engine/system_param.hpp"

#include <cstdint>
#include <string>

namespace qx::res::plugin {

inline constexpr std::uint16_t WINDOW_ICON_ID = 727;  // the program's one icon
inline constexpr std::string_view RES_TARGET = "qx_res::plugin";

struct SetWindowIconPlugin final : engine::Plugin {
    explicit SetWindowIconPlugin(std::uint16_t id) : icon_id(id) {}
    std::uint16_t icon_id;

    void build(engine::App& app) override;
};

// Startup (main thread): every native window gets the icon `icon_id`; a window that cannot
// get it keeps its icon and one warning is logged for it.
void set_window_icon(std::uint16_t icon_id, engine::World& world);

}  // namespace qx::res::plugin
