#pragma once
// The camera actions handler's arithmetic: one run applies the pending camera commands, in a fixed
// order, to the camera's projection and transform, keeps the view on the page in view and switches
// pages when the view leaves one.
//
// The view rotation θ is the signed angle about +z normalised into [0, 2π): a clockwise turn reads
// as a large angle, never as its mirror. Within a run the visible area starts as the scale times
// the logical viewport, centred, and follows the run's scale changes and fit margins; afterwards it
// is that product again. A step that would leave the translation, rotation or scale non-finite, or
// the scale not positive, is undone and its command dropped.

#include "capture/layered_rtree.hpp"
#include "document/document.hpp"
#include "input/camera_commands.hpp"
#include "qx_render/camera.hpp"
#include "settings/app_settings.hpp"
#include "settings/value_types.hpp"

#include <optional>

namespace qx::core::input {

// The logical viewport (physical pixels divided by the window's scale factor).
struct LogicalViewport {
    float min_x = 0.0F;
    float min_y = 0.0F;
    float width = 0.0F;
    float height = 0.0F;
    float scale_factor = 1.0F;
};

// The commands taken in one run.
struct CameraCommands {
    std::optional<ToggleDarkMode> toggle_dark_mode{};
    std::optional<ScreenMoveCamera> screen_move{};
    std::optional<ScreenRotateCamera> screen_rotate{};
    std::optional<ScreenZoomCamera> screen_zoom{};
    std::optional<MoveCamera> move{};
    std::optional<RotateCamera> rotate{};
    std::optional<ZoomCamera> zoom{};
    std::optional<SetCameraRotation> set_rotation{};
    std::optional<SetCameraZoom> set_zoom{};
    std::optional<CenterHorizontally> center_horizontally{};
    std::optional<CenterVertically> center_vertically{};
    std::optional<FitLinkTarget> fit_link_target{};
    std::optional<FitPage> fit_page{};
    std::optional<FillPage> fill_page{};
    std::optional<FitRect> fit_rect{};
};

// The camera parts a run changes.
struct CameraParts {
    render::OrthographicProjection& projection;
    render::Transform& transform;
    bool& dark_mode;
};

// θ of a transform: its angle about +z in [0, 2π); 0 when not finite.
float view_rotation(const render::Transform& transform);

// The logical viewport of a camera's physical viewport on a window of `scale_factor`.
LogicalViewport logical_viewport(const render::Viewport& physical, float scale_factor);

// The visible area of a camera of projection scale `scale`: world units about the camera's
// position, in view axes.
capture::Box visible_area(float scale, const LogicalViewport& viewport);

// The zoom level of that view: 1 shows a page at its printed size on a screen of `screen_dpi`.
float zoom_level(float scale, const LogicalViewport& viewport, const settings::AppSettings& settings);

// Brings a world rectangle into view; a rectangle with a non-finite corner or empty in both axes
// changes nothing.
void fit_rect_in_view(const capture::Box& rect, settings::CenteringMode horizontal, settings::CenteringMode vertical,
                      bool maintain_rotation, bool maintain_zoom, float margin, render::OrthographicProjection& projection,
                      render::Transform& transform, const LogicalViewport& viewport);

// One handler run over a viewport of at least one physical pixel each way. Returns whether the view
// before a link jump is to be saved in the location history.
bool run_camera_commands(const CameraCommands& commands, document::Document& document,
                         const settings::AppSettings& settings, CameraParts camera, const LogicalViewport& viewport);

}  // namespace qx::core::input
