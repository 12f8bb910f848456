/*
 * Carries each GUI frame from the main world to the primary window's surface: snapshot_gui_frame
 * copies it, extract_gui_frame moves it into the render world, and GuiNode::run draws it. The
 * atlas image is sent once per generation, not with each frame, so it is passed on or kept apart
 * from the frames that bring it.
 */
#include "gui_render_node.hpp"

#include "qx_base/panic.hpp"
#include "qx_gui/gui_render_graph.hpp"

#include "qx_render/extract.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/view_target.hpp"
#include "qx_render/window_surfaces.hpp"

#include <spdlog/spdlog.h>

#include <utility>

namespace qx::gui {

void snapshot_gui_frame(engine::MainThread, engine::ResMut<Gui> gui, engine::ResMut<GuiFrameOutput> output) {
    if (gui->draw_data == nullptr) {
        output->frame.reset();
        return;
    }
    GuiFrameSnapshot snapshot =
        snapshot_frame(*gui->draw_data, gui->context->fonts(), output->sent_atlas_generation);
    if (snapshot.atlas) {
        // Recorded at handover, not at upload. If generation 3 went into a frame that extraction
        // never took, the next snapshot at 3 brings no image of its own and has to inherit the old
        // one below.
        output->sent_atlas_generation = snapshot.atlas->generation;
    } else if (output->frame && output->frame->atlas) {
        snapshot.atlas = std::move(output->frame->atlas);  // the last frame was never extracted
    }
    output->frame = std::move(snapshot);
}

void extract_gui_frame(engine::World& render_world) {
    engine::World& main = *render_world.resource<render::MainWorld>().world;
    auto& extracted = render_world.init_resource<ExtractedGuiFrame>();
    // Cleared before the checks, so an update without a new GUI frame draws none instead of
    // repeating the last. The kept atlas is left alone, because later frames of the same
    // generation come without an image.
    extracted.frame.reset();
    extracted.drawn = false;
    if (!main.get_resource<GuiFrameOutput>() || !main.resource<GuiFrameOutput>().frame) {
        return;
    }
    auto& output = main.resource_mut<GuiFrameOutput>();
    extracted.frame = std::exchange(output.frame, std::nullopt);
    if (extracted.frame->atlas) {
        extracted.atlas = std::exchange(extracted.frame->atlas, std::nullopt);
    }
}

std::expected<void, render::NodeRunError> GuiNode::run(render::RenderGraphContext&, render::RenderContext& context, engine::Entity view,
                                               engine::World& world) {
    auto* gui = world.get_resource_mut<ExtractedGuiFrame>();
    const auto* target = world.get<render::ViewTarget>(view);
    const auto* windows = world.get_resource<render::ExtractedWindows>();
    // A missing piece is not an error: the graph goes on without the GUI. The drawn flag stops a
    // second view of the same window from blending the GUI over itself.
    if (gui == nullptr || !gui->frame || gui->drawn || target == nullptr || !target->out_view || windows == nullptr ||
        !windows->primary) {
        return {};
    }
    // Only onto the primary window's own surface: a view of another target, or one whose passes
    // point at an off-screen output (a screenshot tile), draws the scene without the GUI and leaves
    // the frame's GUI to the window.
    const render::ExtractedWindow* window = windows->get(*windows->primary);
    if (window == nullptr || !(target->out_view == window->swap_chain_view)) {
        return {};
    }
    const gpu::TextureFormat format = target->out_view.format();
    if (!renderer_ || format_ != format) {
        // One failure blocks further attempts, for other formats too, but a renderer made earlier
        // still draws on targets of its own format.
        if (failed_) {
            return {};
        }
        auto made = GuiRenderer::create(context.device(), format);
        if (!made) {
            spdlog::error("the GUI cannot be drawn: {}", made.error().message);
            failed_ = true;
            return {};
        }
        renderer_.emplace(std::move(*made));
        format_ = format;
    }
    GuiFrameSnapshot& frame = *gui->frame;
    // The renderer reads the image from the frame, so it is lent by moves, without copying pixels,
    // and taken back after the draw. A renderer just made for a new format has no generation yet
    // and so gets the kept image.
    if (gui->atlas && renderer_->atlas_generation() != gui->atlas->generation) {
        frame.atlas = std::exchange(gui->atlas, std::nullopt);
    }
    renderer_->render(context.command_encoder(), target->out_view, frame);
    if (frame.atlas) {
        gui->atlas = std::exchange(frame.atlas, std::nullopt);  // kept for a renderer made later
    }
    gui->drawn = true;
    return {};
}

void add_gui_node(render::RenderGraph& view_graph, render::RenderLabel after) {
    view_graph.add_view_node(render::render_label<GuiNodeLabel>(), GuiNode{});
    view_graph.add_node_edge(after, render::render_label<GuiNodeLabel>());
}

// The sub-graph is looked up by label right away, so it has to be in the render world's graph
// before this call.
void add_gui_to_render_sub_graph(engine::App& app, render::RenderLabel sub_graph, render::RenderLabel after) {
    render::render_app(app).with_world([&](engine::World& world) {
        render::RenderGraph* graph = world.resource_mut<render::RenderGraph>().sub_graph_mut(sub_graph);
        QX_ASSERT(graph != nullptr, "the GUI is added to a render sub-graph that does not exist");
        add_gui_node(*graph, after);
    });
}

void connect_gui_to_render_world(engine::App& app, engine::ScheduleLabel finish_in) {
    app.init_resource<GuiFrameOutput>();
    // The snapshot reads the draw data that end_gui_frame publishes; run before it, it would find
    // null and drop the frame.
    app.schedule(finish_in).add_systems(engine::system(snapshot_gui_frame).after(end_gui_frame));
    render::RenderApp& render = render::render_app(app);
    render.with_world([](engine::World& world) { world.init_resource<ExtractedGuiFrame>(); });
    render.add_systems(render::ExtractSchedule{}, engine::system(extract_gui_frame));
}

}  // namespace qx::gui
