#pragma once
// The document loader: Action<LoadDocument> from the command line (once, at start-up), the file
// dialog, drops and the recent files becomes a running load through load_document (HandleActions,
// drawing its windows before the GUI frame ends) and start_loading.

#include "app/cli_args.hpp"
#include "document/document.hpp"
#include "gpu_assets/render_sets.hpp"
#include "loading/document_loader.hpp"
#include "qx_engine/plugin.hpp"
#include "qx_engine/query.hpp"
#include "qx_engine/system_param.hpp"
#include "qx_gui/gui_plugin.hpp"
#include "qx_render/camera.hpp"
#include "qx_shell/window/event_loop.hpp"
#include "qx_shell/window/window.hpp"
#include "settings/app_settings.hpp"
#include "settings/recent_files.hpp"
#include "ui/camera_effects.hpp"
#include "utils/action.hpp"

#include <filesystem>
#include <optional>

namespace qx::core::loading {

// The running executable's path (/proc/self/exe), read once when the plugin is built.
struct CurrentExe {
    std::optional<std::filesystem::path> path;
};

void load_from_command_line(engine::Res<app::CliArgs> args, engine::ResMut<utils::Action<LoadDocument>> load);

using LoaderCameraQuery = engine::Query<render::Camera&, render::Transform&, render::OrthographicProjection&,
                                        ui::VitrelCameraEffects&>;
using PrimaryWindowQuery = engine::Query<shell::Window&, engine::With<shell::PrimaryWindow>>;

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
                   engine::Commands commands);

struct LoaderPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::loading
