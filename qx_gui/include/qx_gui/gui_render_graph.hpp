#pragma once
// Puts the GUI into a render sub-graph that an application's window camera runs: the GUI's view
// node draws the frame's GUI onto the view's output after the node `after` of that sub-graph.
// The node draws only for a view whose output is the primary window, once per frame, and nothing
// when the app has no GUI; a sub-graph shared with offscreen views (screenshots, tests) is drawn
// without the GUI.

#include "qx_engine/app.hpp"
#include "qx_render/render_graph.hpp"

namespace qx::gui {

// The sub-graph `sub_graph` of the render world's graph and its node `after` must exist.
void add_gui_to_render_sub_graph(engine::App& app, render::RenderLabel sub_graph, render::RenderLabel after);

}  // namespace qx::gui
