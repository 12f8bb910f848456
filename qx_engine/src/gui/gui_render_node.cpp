/*
 * Carries a finished GUI frame from the main world to a render graph node that draws it onto the
 * primary window. snapshot_gui_frame stores a copy in GuiFrameOutput, extract_gui_frame moves that
 * into the render world's ExtractedGuiFrame, and GuiNode::run draws it. The font atlas is optional
 * in a snapshot, so it is tracked by its generation number and held apart from the frames.
 */
#include "gui_render_node.hpp"

#include "../render/camera.hpp"
#include "../render/extract.hpp"
#include "../render/render_app.hpp"
#include "../render/view_target.hpp"
#include "../render/window_surfaces.hpp"

#include <spdlog/spdlog.h>

#include <utility>

namespace qx::engine::gui {

void snapshot_gui_frame(MainThread, ResMut<Gui> gui, ResMut<GuiFrameOutput> output) {
    if (gui->draw_data == nullptr) {
        output->frame.reset();
        return;
    }
    GuiFrameSnapshot snapshot =
        snapshot_frame(*gui->draw_data, gui->context->fonts(), output->sent_atlas_generation);
    if (snapshot.atlas) {
        // Passed to snapshot_frame next time, which then knows which atlas has already been handed
        // over.
        output->sent_atlas_generation = snapshot.atlas->generation;
    } else if (output->frame && output->frame->atlas) {
        snapshot.atlas = std::move(output->frame->atlas);  // the last frame was never extracted
    }
    output->frame = std::move(snapshot);
}

void extract_gui_frame(World& render_world) {
    World& main = *render_world.resource<MainWorld>().world;
    auto& extracted = render_world.init_resource<ExtractedGuiFrame>();
    // Reset before the early return, so a main world without a new frame leaves nothing to draw.
    // The atlas is left alone because a later renderer may still need it.
    extracted.frame.reset();
    extracted.drawn = false;
    if (!main.get_resource<GuiFrameOutput>() || !main.resource<GuiFrameOutput>().frame) {
        return;
    }
    auto& output = main.resource_mut<GuiFrameOutput>();
    // A moved-from optional still holds a value, so a plain move would make the same frame look
    // new at the next extraction.
    extracted.frame = std::exchange(output.frame, std::nullopt);
    if (extracted.frame->atlas) {
        extracted.atlas = std::exchange(extracted.frame->atlas, std::nullopt);
    }
}

std::expected<void, NodeRunError> GuiNode::run(RenderGraphContext&, RenderContext& context, Entity view,
                                               World& world) {
    auto* gui = world.get_resource_mut<ExtractedGuiFrame>();
    const auto* camera = world.get<ExtractedCamera>(view);
    const auto* target = world.get<ViewTarget>(view);
    const auto* windows = world.get_resource<ExtractedWindows>();
    // The drawn flag keeps a second camera on the primary window from drawing the same frame
    // again.
    if (gui == nullptr || !gui->frame || gui->drawn || camera == nullptr || target == nullptr ||
        !target->out_view || windows == nullptr || !windows->primary ||
        camera->target.kind != RenderTarget::Kind::Window || !(camera->target.window == *windows->primary)) {
        return {};
    }
    const gpu::TextureFormat format = target->out_view.format();
    // A renderer fits one target format, so a format change builds a new one. After a failed
    // creation no other is attempted, which also keeps the error from being logged every frame.
    if (!renderer_ || format_ != format) {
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
    // The atlas is lent to the frame only for a renderer that holds another generation.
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

void add_gui_node(RenderGraph& view_graph, RenderLabel after) {
    view_graph.add_view_node(render_label<GuiNodeLabel>(), GuiNode{});
    // The GUI goes over what the target already holds, so its node has to run after the one that
    // fills it.
    view_graph.add_node_edge(after, render_label<GuiNodeLabel>());
}

void connect_gui_to_render_world(App& app, ScheduleLabel finish_in) {
    app.init_resource<GuiFrameOutput>();
    app.schedule(finish_in).add_systems(system(snapshot_gui_frame).after(end_gui_frame));
    RenderApp& render = render_app(app);
    render.with_world([](World& world) { world.init_resource<ExtractedGuiFrame>(); });
    render.add_systems(ExtractSchedule{}, system(extract_gui_frame));
}

}  // namespace qx::engine::gui
