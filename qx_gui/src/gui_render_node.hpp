#pragma once
// The GUI in the render sub-world. Main world: after the GUI frame ended, `snapshot_gui_frame`
// copies it into GuiFrameOutput (the atlas image only when it changed since the last one sent).
// Extraction moves the snapshot into the render world (ExtractedGuiFrame, which keeps the newest
// atlas image so that a renderer made later can upload it). In the window view's graph, a
// GuiNode draws the frame with GuiRenderer onto the view's output, over what the nodes before it
// left there (the page output):
//
//   RenderGraph graph;
//   graph.add_view_node(render_label<MainPass>(), MainPassNode{});
//   gui::add_gui_node(graph, render_label<MainPass>());
//
// The GUI belongs to the primary window: the node draws only for a view whose output is that
// window, once per frame.

#include "gui_frame_snapshot.hpp"
#include "gui_renderer.hpp"
#include "qx_engine/app.hpp"
#include "qx_gui/gui_plugin.hpp"
#include "qx_render/render_graph.hpp"

#include <cstdint>
#include <optional>

namespace qx::gui {

// Main world: the last GUI frame, until extraction takes it.
struct GuiFrameOutput {
    std::optional<GuiFrameSnapshot> frame;
    std::optional<std::uint64_t> sent_atlas_generation;  // the atlas image last handed over
};

// Render world: this frame's GUI and the newest atlas image.
struct ExtractedGuiFrame {
    std::optional<GuiFrameSnapshot> frame;
    std::optional<GuiAtlasImage> atlas;
    bool drawn = false;  // this frame's GUI was drawn (by the first view of the primary window)
};

void snapshot_gui_frame(engine::MainThread, engine::ResMut<Gui> gui, engine::ResMut<GuiFrameOutput> output);
void extract_gui_frame(engine::World& render_world);  // ExtractSchedule

struct GuiNodeLabel {};

class GuiNode final : public render::ViewNode {
public:
    std::expected<void, render::NodeRunError> run(render::RenderGraphContext& graph, render::RenderContext& context, engine::Entity view,
                                          engine::World& world) override;

private:
    std::optional<GuiRenderer> renderer_;
    gpu::TextureFormat format_ = gpu::TextureFormat::Bgra8Unorm;  // the renderer's target format
    bool failed_ = false;  // the renderer could not be made (logged once)
};

// Adds a GuiNode to a view graph, after the node `after` (which must be in the graph).
void add_gui_node(render::RenderGraph& view_graph, render::RenderLabel after);

// GuiFrameOutput and snapshot_gui_frame after end_gui_frame in `finish_in`; extraction and
// ExtractedGuiFrame in the render world.
void connect_gui_to_render_world(engine::App& app, engine::ScheduleLabel finish_in);

}  // namespace qx::gui
