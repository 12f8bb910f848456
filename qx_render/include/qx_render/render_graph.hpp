#pragma once
// The render graph: nodes that record GPU commands, ordered by edges, with sub-graphs by label.
//
//   struct ClearNode final : ViewNode { ... run(graph, ctx, view, world) ... };
//   RenderGraph sub;  sub.add_view_node<ClearNode>(label<MyNode>());
//   graph.add_sub_graph(label<MyGraph>(), std::move(sub));
//
// A view node runs once per view: the graph context names the view entity. A node may ask to run
// a sub-graph (for a view); the runner runs it right after that node. The render context holds
// the frame's command encoder, made on first use, and the finished command buffers.
//
// Index: [Labels] [Render context] [Nodes] [Graph] [Runner]

#include "qx_engine/type_key.hpp"
#include "qx_engine/world.hpp"
#include "qx_gpu/device.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::render {

// ---- [Labels] -----------------------------------------------------------------------------------

struct RenderLabel {
    engine::TypeKey key;
    std::string_view name;  // the label type's name
    friend bool operator==(const RenderLabel& a, const RenderLabel& b) { return a.key == b.key; }
};

template <class L>
RenderLabel render_label() {
    return {engine::type_key<L>(), engine::type_name<L>()};
}

// ---- [Render context] ---------------------------------------------------------------------------

class RenderContext {
public:
    explicit RenderContext(gpu::Device device) : device_(std::move(device)) {}
    [[nodiscard]] const gpu::Device& device() const { return device_; }
    gpu::CommandEncoder& command_encoder();             // made on first use
    void add_command_buffer(gpu::CommandBuffer buffer);  // after what the encoder holds so far
    std::vector<gpu::CommandBuffer> finish();            // everything, in recording order

private:
    void flush_encoder();
    gpu::Device device_;
    std::optional<gpu::CommandEncoder> encoder_;
    std::vector<gpu::CommandBuffer> buffers_;
};

// ---- [Nodes] ------------------------------------------------------------------------------------

struct NodeRunError {
    std::string message;
};

class RenderGraph;

class RenderGraphContext {
public:
    RenderGraphContext(const RenderGraph& graph, std::optional<engine::Entity> view) : graph_(&graph), view_(view) {}
    [[nodiscard]] std::optional<engine::Entity> view_entity() const { return view_; }
    // Queues the sub-graph to run after the current node; an unknown label is an error.
    std::expected<void, NodeRunError> run_sub_graph(RenderLabel label, std::optional<engine::Entity> view);

    struct SubGraphRun {
        RenderLabel label;
        std::optional<engine::Entity> view;
    };
    std::vector<SubGraphRun> take_sub_graph_runs() { return std::exchange(runs_, {}); }

private:
    const RenderGraph* graph_;
    std::optional<engine::Entity> view_;
    std::vector<SubGraphRun> runs_;
};

class Node {
public:
    virtual ~Node() = default;
    virtual void update(engine::World&) {}  // once per frame, before the graph runs
    virtual std::expected<void, NodeRunError> run(RenderGraphContext& graph, RenderContext& context,
                                                  engine::World& world) = 0;
};

class ViewNode {
public:
    virtual ~ViewNode() = default;
    virtual void update(engine::World&) {}
    virtual std::expected<void, NodeRunError> run(RenderGraphContext& graph, RenderContext& context, engine::Entity view,
                                                  engine::World& world) = 0;
};

// Runs a view node for the graph context's view; a run without a view is an error.
class ViewNodeRunner final : public Node {
public:
    explicit ViewNodeRunner(std::unique_ptr<ViewNode> node) : node_(std::move(node)) {}
    void update(engine::World& world) override { node_->update(world); }
    std::expected<void, NodeRunError> run(RenderGraphContext& graph, RenderContext& context, engine::World& world) override;

private:
    std::unique_ptr<ViewNode> node_;
};

// ---- [Graph] ------------------------------------------------------------------------------------

class RenderGraph {
public:
    void add_node(RenderLabel label, std::unique_ptr<Node> node);  // replaces a node of that label
    template <class N>
    void add_view_node(RenderLabel label, N node) {
        add_node(label, std::make_unique<ViewNodeRunner>(std::make_unique<N>(std::move(node))));
    }
    void add_node_edge(RenderLabel before, RenderLabel after);  // both nodes must exist
    void add_sub_graph(RenderLabel label, RenderGraph graph);   // replaces one of that label
    [[nodiscard]] const RenderGraph* sub_graph(RenderLabel label) const;
    RenderGraph* sub_graph_mut(RenderLabel label);
    [[nodiscard]] bool has_node(RenderLabel label) const;
    void update(engine::World& world);  // every node's update, sub-graphs too
    // Nodes in run order: every edge honoured, otherwise in insertion order (a cycle panics).
    [[nodiscard]] std::vector<Node*> ordered_nodes() const;
    [[nodiscard]] std::vector<std::string_view> ordered_node_names() const;

private:
    struct Entry {
        RenderLabel label;
        std::unique_ptr<Node> node;
    };
    struct SubGraph {
        RenderLabel label;
        std::unique_ptr<RenderGraph> graph;
    };
    [[nodiscard]] std::size_t index_of(RenderLabel label) const;
    [[nodiscard]] std::vector<std::size_t> order() const;
    std::vector<Entry> nodes_;
    std::vector<std::pair<std::size_t, std::size_t>> edges_;
    std::vector<SubGraph> sub_graphs_;
};

// ---- [Runner] -----------------------------------------------------------------------------------

struct RenderGraphRunner {
    // Runs `graph` (with `view` as its view) and the sub-graphs its nodes ask for, recording into
    // `context`. The first node error ends the run.
    static std::expected<void, NodeRunError> run_graph(const RenderGraph& graph, std::optional<engine::Entity> view,
                                                       RenderContext& context, engine::World& world);
    // Runs one sub-graph of the world's RenderGraph for one view and submits the commands.
    static std::expected<void, NodeRunError> run_sub_graph_for_view(engine::World& render_world, RenderLabel label, engine::Entity view);
};

}  // namespace qx::render
