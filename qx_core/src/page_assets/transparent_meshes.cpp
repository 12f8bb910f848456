/*
 * Builds a page's transparent meshes and the command list that draws them in order. The first pass
 * walks the merge tree depth first, moves the items out of the page's list into steps, and adds up
 * the size of every mesh; the second creates builders from those sizes, fills them step by step
 * and writes one command per step. A mesh number given in the first pass is a position in its
 * kind's builder list in the second, so the two must keep the same order. Consecutive bins of a
 * kind can share a mesh, even with other kinds drawn between them.
 */
#include "page_assets/transparent_meshes.hpp"

#include "page_assets/mesh_runs.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace qx::core::page_assets {
namespace {

namespace t = tessellation::transparent;
using capture::GeometryBin;
using document::TransparentCommand;
using tessellation::GlyphItem;
using tessellation::ImageItem;
using tessellation::OpaqueGeometry;
using tessellation::RawTransparentItem;
using CommandKind = TransparentCommand::Kind;

// One command's worth of work: a piece of a bin (its items, moved out of the item list) bound to a
// mesh of its kind, or a group's BeginGroup or EndGroup.
struct Step {
    explicit Step(CommandKind kind_, std::uint64_t mesh_ = 0) : kind(kind_), mesh(mesh_) {}

    CommandKind kind = CommandKind::EndGroup;
    std::uint64_t mesh = 0;
    std::uint64_t group = 0;
    // A step uses the one list that matches its kind; for BeginGroup and EndGroup all three stay
    // empty.
    std::vector<OpaqueGeometry> colors;
    std::vector<ImageItem> images;
    std::vector<GlyphItem> glyphs;

    // Picks the list by item type, so that plan_bin can be written once for all kinds.
    template <class Item>
    std::vector<Item>& list() {
        if constexpr (std::is_same_v<Item, OpaqueGeometry>) return colors;
        else if constexpr (std::is_same_v<Item, ImageItem>) return images;
        else return glyphs;
    }
};

// The meshes of one kind as they are sized: the closed ones and the running totals of the open one.
struct Sizing {
    // Takes the bytes of one vertex and the byte limit of one mesh.
    Sizing(std::uint64_t vertex_bytes_, std::uint64_t limit_) : vertex_bytes(vertex_bytes_), limit(limit_) {}

    std::uint64_t vertex_bytes = 0;
    std::uint64_t limit = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> meshes;
    std::uint64_t vertices = 0;
    std::uint64_t indices = 0;

    // Each index weighs 4 bytes. A quad of 4 vertices at 16 bytes with 6 indices takes 64 + 24 =
    // 88, and a mesh exactly at the limit still fits.
    bool fits(std::uint64_t v, std::uint64_t i) const { return vertex_bytes * v + 4 * i <= limit; }
    // Reliable because items without vertices or indices are dropped before they are counted, so a
    // mesh that got an item has non-zero totals.
    bool open() const { return vertices + indices != 0; }
    void close() {
        meshes.push_back({vertices, indices});
        vertices = 0;
        indices = 0;
    }
    // The number the open mesh will have once closed. Steps are bound to it in advance, so a mesh
    // that received items must be closed in the end.
    std::uint64_t current() const { return meshes.size(); }
};

template <class Item>
bool pushes(const Item& item) {
    return !item.vertices.empty() && !item.indices.empty();
}

// Cuts a bin's items into steps: the whole bin into the open mesh when it fits, else into a new
// mesh; a bin larger than a mesh over as many meshes as it needs (items split at primitives).
template <class Item>
void plan_bin(std::vector<Item> items, CommandKind kind, std::uint32_t primitive, Sizing& sizing,
              std::vector<Step>& steps) {
    std::erase_if(items, [](const Item& item) { return !pushes(item); });  // draws nothing, weighs nothing
    if (items.empty()) return;
    std::uint64_t v = 0;
    std::uint64_t n = 0;
    for (const Item& item : items) {
        v += item.vertices.size();
        n += item.indices.size();
    }
    // Keeps a bin in one piece where possible: an open mesh without room for all of it is closed
    // early, even if some of its items would still fit.
    if (sizing.open() && !sizing.fits(sizing.vertices + v, sizing.indices + n)) sizing.close();
    // True only for a bin too big for an empty mesh. With a limit of 200 bytes, five separate
    // quads of 88 bytes (440 in all) end up as steps of 2, 2 and 1 quads in three consecutive
    // meshes.
    if (!sizing.fits(v, n)) {
        split_oversized_items(items, static_cast<std::uint32_t>(std::min<std::uint64_t>(sizing.limit, UINT32_MAX)),
                              primitive);
    }
    Step step{kind, sizing.current()};
    for (Item& item : items) {
        const std::uint64_t iv = item.vertices.size();
        const std::uint64_t in = item.indices.size();
        // Asks only when the mesh is open, so the first item is placed in an empty mesh without a
        // check and no empty mesh is ever closed.
        if (sizing.open() && !sizing.fits(sizing.vertices + iv, sizing.indices + in)) {
            if (!step.template list<Item>().empty()) steps.push_back(std::move(step));
            sizing.close();
            step = Step{kind, sizing.current()};
        }
        step.template list<Item>().push_back(std::move(item));
        sizing.vertices += iv;
        sizing.indices += in;
    }
    // The mesh stays open, so the next bin of this kind can continue in it.
    steps.push_back(std::move(step));
}

[[noreturn]] void wrong_kind(const char* expected) {
    QX_PANIC("internal error: entered unreachable code: Expected raw transparent item to be a {} when building "
             "transparent meshes",
             expected);
}

// Gives access to an item's payload after checking the index and the variant's type. Callers move
// geometry out through the reference, so each drawn item may be named only once in the tree.
template <class Payload>
Payload& item_as(std::vector<RawTransparentItem>& items, std::uint64_t index, const char* expected) {
    QX_ASSERT(index < items.size(), "item {} beyond the page's {} transparent items", index, items.size());
    Payload* payload = std::get_if<Payload>(&items[index].payload);
    if (payload == nullptr) wrong_kind(expected);
    return *payload;
}

// Runs as plan, then fill, then take, each once and only after the one before succeeded. It keeps
// references to the context, tree and items, which must outlive it, and it empties the items as it
// plans.
class Job {
public:
    Job(const PageJobContext& context, TransparentMergeResult& tree, std::vector<RawTransparentItem>& items)
        : context_(context),
          tree_(tree),
          items_(items),
          sizing_{Sizing{16, context.settings.max_mesh_buffer_size}, Sizing{16, context.settings.max_mesh_buffer_size},
                  Sizing{28, context.settings.max_mesh_buffer_size}, Sizing{28, context.settings.max_mesh_buffer_size}} {}

    // Pass 1: the steps in drawing order and every mesh's size. False when aborted.
    bool plan() {
        struct Frame {
            const std::vector<GeometryBin>* bins;
            std::size_t next;
        };
        // An explicit stack replaces recursion over nested groups; nesting deeper than the 8
        // reserved frames merely makes it grow.
        std::vector<Frame> stack;
        stack.reserve(8);
        stack.push_back({&tree_.root.bins(), 0});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.bins->size()) {
                stack.pop_back();
                // Leaving any list but the root closes a group. Root bins Solid, Group(Image),
                // Line give the steps Solid, BeginGroup, Image, EndGroup, Line.
                if (!stack.empty()) steps_.push_back(Step{CommandKind::EndGroup});
                continue;
            }
            if (context_.aborted()) return false;
            // The position advances before the bin is handled, because pushing a group's frame can
            // reallocate the stack and leave `frame` dangling. `bin` lies in the tree and is
            // unaffected.
            const GeometryBin& bin = (*frame.bins)[frame.next++];
            switch (capture::kind_of(bin)) {
            case capture::GeometryKind::Line: {
                const auto& b = std::get<capture::LineBin>(bin);
                QX_ASSERT(!b.entries.empty(), "a Line bin without entries");
                std::vector<OpaqueGeometry> list;
                for (const auto& e : b.entries) list.push_back(std::move(item_as<t::Line>(items_, e.item_index, "Line").geometry));
                // Lines and solids are ordered by layer within their bin; images and glyphs keep
                // the order of their entries.
                sort_by_layer(list);
                plan_bin(std::move(list), CommandKind::Line, LINE_LIST, sizing_[1], steps_);
                break;
            }
            case capture::GeometryKind::Solid: {
                const auto& b = std::get<capture::SolidBin>(bin);
                QX_ASSERT(!b.entries.empty(), "a Solid bin without entries");
                std::vector<OpaqueGeometry> list;
                for (const auto& e : b.entries) list.push_back(std::move(item_as<t::Solid>(items_, e.item_index, "Solid").geometry));
                sort_by_layer(list);
                plan_bin(std::move(list), CommandKind::Solid, TRIANGLE_LIST, sizing_[0], steps_);
                break;
            }
            case capture::GeometryKind::Image: {
                std::vector<ImageItem> list;
                for (const auto& e : std::get<capture::ImageBin>(bin).entries) {
                    list.push_back(std::move(item_as<t::Image>(items_, e.item_index, "Image").item));
                }
                plan_bin(std::move(list), CommandKind::Image, TRIANGLE_LIST, sizing_[2], steps_);
                break;
            }
            case capture::GeometryKind::Glyph: {
                std::vector<GlyphItem> list;
                for (const auto& e : std::get<capture::GlyphBin>(bin).entries) {
                    list.push_back(std::move(item_as<t::Glyph>(items_, e.item_index, "Glyph").item));
                }
                plan_bin(std::move(list), CommandKind::Glyph, TRIANGLE_LIST, sizing_[3], steps_);
                break;
            }
            case capture::GeometryKind::Group: {
                const auto& g = std::get<capture::GroupBin>(bin);
                Step begin{CommandKind::BeginGroup};
                begin.group = item_as<t::BeginGroup>(items_, g.begin_group_item, "BeginGroup").group;
                steps_.push_back(std::move(begin));
                QX_ASSERT(g.group_index < tree_.groups.size(), "group {} beyond the page's {} groups", g.group_index,
                          tree_.groups.size());
                // The group's bins come next, and the rest of the current list resumes when they
                // are used up.
                stack.push_back({&tree_.groups[g.group_index].merger.bins(), 0});
                break;
            }
            case capture::GeometryKind::None: break;
            }
        }
        // Closes the last mesh of each kind, to which steps are already bound. A kind without
        // items gets no mesh.
        for (Sizing& sizing : sizing_) {
            if (sizing.open()) sizing.close();
        }
        return true;
    }

    // Pass 2: fills the meshes and atlases and writes the commands. False when aborted.
    bool fill(const FindImageTile& find_tile, const FindGlyphImage& find_glyph) {
        // Creates the builders in the order the meshes were closed, so that step.mesh indexes them
        // directly.
        builders(solid_, sizing_[0]);
        builders(line_, sizing_[1]);
        builders(image_, sizing_[2]);
        builders(glyph_, sizing_[3]);
        art_.commands.reserve(steps_.size());
        for (Step& step : steps_) {
            if (context_.aborted()) return false;
            TransparentCommand command;
            command.kind = step.kind;
            switch (step.kind) {
            case CommandKind::Solid:
            case CommandKind::Line: {
                auto& builder = (step.kind == CommandKind::Solid ? solid_ : line_).at(step.mesh);
                command.first_range = static_cast<std::uint32_t>(art_.draw_ranges.size());
                // Both starts are read before the push. If the page has 5 ranges and this step
                // adds 2, the command covers ranges 5 up to but not including 7; first_index
                // counts the indices that earlier steps put in the same mesh.
                command.first_index = static_cast<std::uint32_t>(builder.index_count());
                push_items_with_ranges(builder, std::span<const OpaqueGeometry>(step.colors), art_.draw_ranges);
                command.end_range = static_cast<std::uint32_t>(art_.draw_ranges.size());
                command.mesh = step.mesh;
                break;
            }
            case CommandKind::Image:
                command.mesh = step.mesh;
                pack(image_.at(step.mesh), art_.image_textures, command, [&](TexturedMeshParts& parts) {
                    pack_image_items(context_.settings, find_tile, std::span(step.images), parts);
                });
                break;
            case CommandKind::Glyph:
                command.mesh = step.mesh;
                pack(glyph_.at(step.mesh), art_.glyph_textures, command, [&](TexturedMeshParts& parts) {
                    pack_glyph_items(context_.settings, find_glyph, std::span(step.glyphs), parts);
                });
                break;
            // Copies the group number's bytes as they lie in memory.
            case CommandKind::BeginGroup: std::memcpy(command.group.data(), &step.group, sizeof step.group); break;
            case CommandKind::EndGroup: break;
            }
            art_.commands.push_back(command);
        }
        // Meshes are finished only after the last step, since several steps can write to one
        // builder. Their order is kept, so the mesh numbers in the commands stay valid.
        built(solid_, art_.solid_meshes);
        built(line_, art_.line_meshes);
        built(image_, art_.image_meshes);
        built(glyph_, art_.glyph_meshes);
        return true;
    }

    document::SentTransparentArt take() { return std::move(art_); }

private:
    static void sort_by_layer(std::vector<OpaqueGeometry>& list) {
        // Not a stable sort: items of the same layer may change places.
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.layer < b.layer; });
    }

    template <class Vertex>
    static void builders(std::vector<gpu_assets::VitrelMeshBuilder<Vertex>>& out, const Sizing& sizing) {
        out.reserve(sizing.meshes.size());
        for (const auto& [v, n] : sizing.meshes) out.emplace_back(v, n);
    }

    template <class Vertex, class Mesh>
    static void built(std::vector<gpu_assets::VitrelMeshBuilder<Vertex>>& from, std::vector<StoredAsset<Mesh>>& to) {
        for (auto& builder : from) to.emplace_back(std::move(builder).build());
    }

    // Lends the image builder, the page's draw ranges and the kind's atlases to an atlas packer.
    template <class Pack>
    void pack(gpu_assets::VitrelMeshBuilder<gpu_assets::ImageVertex>& builder, std::vector<AtlasImage>& atlases,
              TransparentCommand& command, Pack pack_items) {
        // The parts own what they work on, so builder, ranges and atlases are moved in and must
        // all be moved back below for the next step to continue them.
        TexturedMeshParts parts{std::move(builder), std::move(art_.draw_ranges), std::move(atlases)};
        // Read from the parts, as `atlases` has just been moved from. The command's slots run from
        // here up to but not including end_slot, counted in the list of its own kind.
        command.first_slot = parts.atlases.size();
        pack_items(parts);
        command.end_slot = parts.atlases.size();
        builder = std::move(parts.builder);
        art_.draw_ranges = std::move(parts.ranges);
        atlases = std::move(parts.atlases);
    }

    const PageJobContext& context_;
    TransparentMergeResult& tree_;
    std::vector<RawTransparentItem>& items_;
    std::array<Sizing, 4> sizing_;  // solid, line, image, glyph
    std::vector<Step> steps_;
    std::vector<gpu_assets::VitrelMeshBuilder<gpu_assets::ColorVertex>> solid_;
    std::vector<gpu_assets::VitrelMeshBuilder<gpu_assets::ColorVertex>> line_;
    std::vector<gpu_assets::VitrelMeshBuilder<gpu_assets::ImageVertex>> image_;
    std::vector<gpu_assets::VitrelMeshBuilder<gpu_assets::ImageVertex>> glyph_;
    document::SentTransparentArt art_;
};

}  // namespace

// Takes the tree and items by value, so they live as long as the job that refers to them. An
// abort, noticed here or in either pass, returns without sending the page or counting the stage.
void build_transparent_meshes(const PageJobContext& context, const FindImageTile& find_tile,
                              const FindGlyphImage& find_glyph, TransparentMergeResult tree,
                              std::vector<RawTransparentItem> items) {
    if (context.aborted()) return;
    try {
        Job job(context, tree, items);
        if (!job.plan() || !job.fill(find_tile, find_glyph)) return;
        context.send(document::loader::TransparentPage{job.take(), context.page});
    } catch (...) {
        context.count_done();  // a stopped job still ends the page's stage
        throw;
    }
    // Counted after the page is sent, so a finished stage means that its message is already out.
    context.count_done();
}

}  // namespace qx::core::page_assets
