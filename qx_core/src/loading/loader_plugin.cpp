/*
 * Connects the loader to the running app: the command line feeds the LoadDocument action at
 * start-up, and load_document drives the loader's state from then on. It takes the pending
 * request, gathers camera, window and settings into LoaderInputs, and hands both to loader->run.
 * When run returns a document to start, start_loading gets it with the size limits and material
 * stores. Many resources are optional, and a missing one becomes a null pointer, an empty value or
 * a default.
 */
#include "loading/loader_plugin.hpp"

#include "app/vitrel_app_plugin.hpp"
#include "loading/device_capture.hpp"
#include "loading/embedded_image.hpp"
#include "loading/start_loading.hpp"
#include "qx_base/panic.hpp"
#include "qx_engine/main_schedule.hpp"

#include <cmath>
#include <system_error>

namespace qx::core::loading {

void load_from_command_line(engine::Res<app::CliArgs> args, engine::ResMut<utils::Action<LoadDocument>> load) {
    if (args->path) load->send(LoadDocument{*args->path});
}

void load_document(engine::Local<DocumentLoader> loader, engine::ResMut<utils::Action<LoadDocument>> load,
                   std::optional<engine::ResMut<gui::Gui>> gui, std::optional<engine::ResMut<settings::RecentFiles>> recent,
                   engine::Res<settings::AppSettings> settings, std::optional<engine::Res<gpu_assets::MaxTextureSize>> texture,
                   std::optional<engine::Res<gpu_assets::MaxMeshBufferSize>> mesh,
                   std::optional<engine::Res<gpu_assets::MaxStorageBufferSize>> storage,
                   std::optional<engine::Res<shell::EventLoopProxy>> proxy, engine::Res<CurrentExe> exe,
                   LoaderCameraQuery cameras, PrimaryWindowQuery windows,
                   std::optional<engine::ResMut<document::Document>> document,
                   std::optional<engine::ResMut<engine::Assets<gpu_assets::VitrelVertexColorMaterial>>> color_materials,
                   std::optional<engine::ResMut<engine::Assets<gpu_assets::VitrelBlendVertexColorMaterial>>> blend_materials,
                   std::optional<engine::ResMut<engine::Assets<gpu_assets::VitrelHighlightMaterial>>> highlight_materials,
                   engine::Commands commands) {
    auto camera = cameras.single();
    QX_ASSERT(camera.has_value(), "load_document needs exactly one camera");
    auto& [camera_component, transform, projection, effects] = *camera;
    std::optional<LoadDocument> request = load->take();
    // A loader that is not idle has work in progress, so run is called again without a request
    // until it is idle.
    if (!request && std::holds_alternative<load_state::Idle>(loader->state())) return;

    // inputs.recent may point here, so it has to live as long as inputs; what is added to it is
    // lost when the system returns.
    settings::RecentFiles unlisted;  // when the program runs without a recent-files list
    LoaderInputs inputs;
    inputs.current_exe = exe->path;
    inputs.recent = recent ? &**recent : &unlisted;
    // Captures a copy of the proxy, because wake goes on into the started load and can be called
    // after this system has returned.
    if (proxy) inputs.wake = [proxy = **proxy] { (void)proxy.send_wake(); };
    inputs.screen_dpi = settings->screen_dpi;
    inputs.open_embedded_image = open_embedded_image;
    std::optional<float> viewport_width;
    float scale_factor = 1.0F;  // the projection's scale is per logical pixel
    auto window = windows.single();
    // A factor of zero or less is ignored, which keeps zero out of the division for area_width.
    if (window && std::get<0>(*window).scale_factor() > 0.0F) scale_factor = std::get<0>(*window).scale_factor();
    if (camera_component.viewport) {
        viewport_width = static_cast<float>(camera_component.viewport->width);
    } else if (window) {
        viewport_width = static_cast<float>(std::get<0>(*window).physical_width());
    }
    inputs.camera.viewport_width = viewport_width;
    // The rotation about z as a quaternion in the order x, y, z, w: a quarter turn gives about (0,
    // 0, 0.707, 0.707).
    inputs.camera.rotation = {0.0F, 0.0F, std::sin(transform.rotation / 2.0F), std::cos(transform.rotation / 2.0F)};
    // The visible width: a scale of 0.5, 1600 physical pixels and a factor of 2 give 0.5 * 1600 /
    // 2 = 400.
    inputs.camera.area_width = viewport_width ? projection.scale * *viewport_width / scale_factor : 0.0F;
    inputs.camera.effect_running = effects.dezari_start.has_value();

    // ImGui windows can only be drawn inside an open frame; outside one the loader gets null.
    ImGuiContext* context = gui && (*gui)->context && (*gui)->context->in_frame() ? (*gui)->context->imgui() : nullptr;
    const Instant now = std::chrono::steady_clock::now();
    std::optional<LoadToStart> opened = loader->run(std::move(request), context, now, inputs);
    if (!opened) return;
    if (opened->embedded_image) {
        effects.dezari_start = now;
    } else {
        effects.dezari_start.reset();
    }
    const gpu_assets::SizeLimits limits{texture ? (*texture)->value : 0U, mesh ? (*mesh)->value : 0U,
                                        storage ? (*storage)->value : 0U};
    start_loading(std::move(opened->document), std::move(opened->path), std::move(opened->title),
                  window ? &std::get<0>(*window).title : nullptr, document ? &**document : nullptr, *settings, limits,
                  commands,
                  {color_materials ? &**color_materials : nullptr, blend_materials ? &**blend_materials : nullptr,
                   highlight_materials ? &**highlight_materials : nullptr},
                  device_capture(pipeline_page_work), inputs.wake);
}

void LoaderPlugin::build(engine::App& app) {
    utils::init_action<LoadDocument>(app);
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    app.insert_resource(CurrentExe{error ? std::nullopt : std::optional(std::move(exe))});
    // load_document must run before the GUI frame ends, or the loader would find no open frame to
    // draw its windows in.
    app.add_systems(engine::Startup{}, load_from_command_line)
        .add_systems(app::HandleActions{}, engine::system(load_document).before(gui::end_gui_frame));
}

}  // namespace qx::core::loading
