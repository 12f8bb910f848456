#include "document/location_history_plugin.hpp"

#include "app/vitrel_app_plugin.hpp"
#include "document/location_history.hpp"
#include "qx_base/panic.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_engine/system.hpp"
#include "utils/action.hpp"

namespace qx::core::document {
namespace {

using AnyCameraQuery = engine::Query<const render::Camera&>;
using OrthographicCameraQuery = engine::Query<const render::Camera&, render::OrthographicProjection&, render::Transform&>;

// The one camera's projection and transform; anything but exactly one orthographic camera is a
// broken start-up.
auto main_camera(const AnyCameraQuery& cameras, const OrthographicCameraQuery& orthographic) {
    QX_ASSERT(cameras.count() == 1, "exactly one camera should exist, found {}", cameras.count());
    auto row = orthographic.single();
    if (!row) QX_PANIC("The main camera should have an orthographic projection");
    return *row;
}

void update_current_location(engine::ResMut<Document> document, AnyCameraQuery cameras, OrthographicCameraQuery orthographic) {
    auto [camera, projection, transform] = main_camera(cameras, orthographic);
    (void)camera;
    document->location_history.current = location_of(projection, transform, document->current_page);
}

void handle_page_jumps(engine::ResMut<Document> document, engine::ResMut<utils::Action<JumpForward>> forward,
                       engine::ResMut<utils::Action<JumpBackward>> backward, AnyCameraQuery cameras,
                       OrthographicCameraQuery orthographic) {
    const bool go_forward = forward->take().has_value();
    const bool go_backward = backward->take().has_value();
    if (go_forward == go_backward) return;
    auto [camera, projection, transform] = main_camera(cameras, orthographic);
    (void)camera;
    jump_in_history(*document, go_forward, go_backward, projection, transform);
}

void save_current_location(engine::ResMut<Document> document,
                           engine::ResMut<utils::Action<SavePageLocationInHistory>> save) {
    if (!save->take()) return;
    const PageLocation location = document->location_history.current;
    push_location(document->location_history, location);
}

}  // namespace

void LocationHistoryPlugin::build(engine::App& app) {
    utils::init_action<SavePageLocationInHistory>(app);
    utils::init_action<JumpBackward>(app);
    utils::init_action<JumpForward>(app);
    app.add_systems(engine::First{},
                    engine::system(update_current_location).run_if(engine::resource_exists<Document>));
    app.add_systems(app::HandleActions{},
                    engine::system(handle_page_jumps).run_if(engine::resource_exists<Document>));
    app.add_systems(engine::Last{}, engine::system(save_current_location).run_if(engine::resource_exists<Document>));
}

}  // namespace qx::core::document
