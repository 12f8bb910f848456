/*
 * Keeps a graph of render nodes, sorts it by its edges and runs it into command buffers.
 * RenderGraph stores nodes in insertion order and edges as index pairs, and the order is worked
 * out anew for each run. A node records through RenderContext and may request sub-graphs through
 * RenderGraphContext; the runner recurses into those once the node has returned. One RenderContext
 * passes through the whole recursion, so the buffers it collects keep execution order.
 */
#include "qx_render/render_graph.hpp"

#include "qx_base/panic.hpp"
#include "qx_render/render_resources.hpp"

#include <fmt/format.h>

namespace qx::render {

// ---- [Render context] ---------------------------------------------------------------------------

gpu::CommandEncoder& RenderContext::command_encoder() {
    // The encoder is created on first use and shared by the nodes that follow, until a flush
    // closes it.
    if (!encoder_) encoder_.emplace(device_.create_command_encoder("render graph"));
    return *encoder_;
}

void RenderContext::flush_encoder() {
    if (encoder_) {
        buffers_.push_back(encoder_->finish());
        encoder_.reset();
    }
}

void RenderContext::add_command_buffer(gpu::CommandBuffer buffer) {
    // Work recorded so far must be closed first, or the added buffer would be submitted ahead of
    // commands recorded before it.
    flush_encoder();
    buffers_.push_back(std::move(buffer));
}

std::vector<gpu::CommandBuffer> RenderContext::finish() {
    flush_encoder();
    return std::exchange(buffers_, {});
}

// ---- [Nodes] ------------------------------------------------------------------------------------

std::expected<void, NodeRunError> RenderGraphContext::run_sub_graph(RenderLabel label, std::optional<engine::Entity> view) {
    // The label is checked now, so the requesting node gets the error and the runner can later
    // dereference the sub-graph without a test.
    if (!graph_->sub_graph(label)) return std::unexpected(NodeRunError{fmt::format("no sub-graph {}", label.name)});
    runs_.push_back({label, view});
    return {};
}

std::expected<void, NodeRunError> ViewNodeRunner::run(RenderGraphContext& graph, RenderContext& context,
                                                      engine::World& world) {
    const auto view = graph.view_entity();
    if (!view) return std::unexpected(NodeRunError{"a view node ran without a view entity"});
    return node_->run(graph, context, *view, world);
}

// ---- [Graph] ------------------------------------------------------------------------------------

std::size_t RenderGraph::index_of(RenderLabel label) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i].label == label) return i;
    }
    // The node count stands for "not found"; callers compare the result with nodes_.size().
    return nodes_.size();
}

bool RenderGraph::has_node(RenderLabel label) const { return index_of(label) < nodes_.size(); }

void RenderGraph::add_node(RenderLabel label, std::unique_ptr<Node> node) {
    const auto i = index_of(label);
    if (i < nodes_.size()) {
        // Replacing a node in place keeps its index, so edges already added to it stay valid.
        nodes_[i].node = std::move(node);
    } else {
        nodes_.push_back({label, std::move(node)});
    }
}

void RenderGraph::add_node_edge(RenderLabel before, RenderLabel after) {
    const auto a = index_of(before);
    const auto b = index_of(after);
    QX_ASSERT(a < nodes_.size(), "render graph edge from a missing node {}", before.name);
    QX_ASSERT(b < nodes_.size(), "render graph edge to a missing node {}", after.name);
    // Both nodes must be added before their edge, since only indices are stored. A duplicate edge
    // does no harm: order() counts it twice and takes it off twice.
    edges_.emplace_back(a, b);
}

void RenderGraph::add_sub_graph(RenderLabel label, RenderGraph graph) {
    for (auto& sub : sub_graphs_) {
        // Assigning into the existing object keeps its address, so pointers from sub_graph() still
        // point at the graph under this label.
        if (sub.label == label) {
            *sub.graph = std::move(graph);
            return;
        }
    }
    sub_graphs_.push_back({label, std::make_unique<RenderGraph>(std::move(graph))});
}

const RenderGraph* RenderGraph::sub_graph(RenderLabel label) const {
    for (auto& sub : sub_graphs_) {
        if (sub.label == label) return sub.graph.get();
    }
    return nullptr;
}

RenderGraph* RenderGraph::sub_graph_mut(RenderLabel label) {
    // Casting const away is valid because this method is itself called on a non-const graph.
    return const_cast<RenderGraph*>(std::as_const(*this).sub_graph(label));
}

void RenderGraph::update(engine::World& world) {
    for (auto& entry : nodes_) entry.node->update(world);
    for (auto& sub : sub_graphs_) sub.graph->update(world);
}

std::vector<std::size_t> RenderGraph::order() const {
    // Kahn's algorithm, always taking the earliest inserted ready node.
    std::vector<std::size_t> incoming(nodes_.size(), 0);
    // incoming[i] counts the edges into node i whose source has not been placed yet. With nodes A,
    // B, C and the one edge C to A, the counts start as 1, 0, 0 and the order comes out as B, C,
    // A.
    for (auto [a, b] : edges_) ++incoming[b];
    std::vector<bool> done(nodes_.size(), false);
    std::vector<std::size_t> out;
    while (out.size() < nodes_.size()) {
        std::size_t next = nodes_.size();
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (!done[i] && incoming[i] == 0) {
                next = i;
                break;
            }
        }
        // Nodes remain but none is ready, so each waits on another; an edge from a node to itself
        // ends here too.
        QX_ASSERT(next < nodes_.size(), "the render graph has a cycle");
        done[next] = true;
        out.push_back(next);
        for (auto [a, b] : edges_) {
            if (a == next) --incoming[b];
        }
    }
    return out;
}

std::vector<Node*> RenderGraph::ordered_nodes() const {
    std::vector<Node*> out;
    for (std::size_t i : order()) out.push_back(nodes_[i].node.get());
    return out;
}

std::vector<std::string_view> RenderGraph::ordered_node_names() const {
    std::vector<std::string_view> out;
    for (std::size_t i : order()) out.push_back(nodes_[i].label.name);
    return out;
}

// ---- [Runner] -----------------------------------------------------------------------------------

std::expected<void, NodeRunError> RenderGraphRunner::run_graph(const RenderGraph& graph, std::optional<engine::Entity> view,
                                                               RenderContext& context, engine::World& world) {
    for (Node* node : graph.ordered_nodes()) {
        RenderGraphContext graph_context(graph, view);
        // The first failure stops this graph and passes up through the callers, so later nodes do
        // not run.
        if (auto ran = node->run(graph_context, context, world); !ran) return ran;
        for (auto& run : graph_context.take_sub_graph_runs()) {
            // Sub-graphs are looked up in the graph being run, so a node can only request direct
            // children of its own graph.
            const RenderGraph* sub = graph.sub_graph(run.label);
            if (auto ran = run_graph(*sub, run.view, context, world); !ran) return ran;
        }
    }
    return {};
}

std::expected<void, NodeRunError> RenderGraphRunner::run_sub_graph_for_view(engine::World& render_world, RenderLabel label,
                                                                            engine::Entity view) {
    const auto& graph = render_world.resource<RenderGraph>();
    const RenderGraph* sub = graph.sub_graph(label);
    if (!sub) return std::unexpected(NodeRunError{fmt::format("no sub-graph {}", label.name)});
    RenderContext context(render_world.resource<RenderDevice>().device);
    auto ran = run_graph(*sub, view, context, render_world);
    // What was recorded before a failure is submitted too; the error is returned afterwards.
    render_world.resource<RenderQueue>().queue.submit(context.finish());
    return ran;
}

}  // namespace qx::render
