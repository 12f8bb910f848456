#pragma once
// Transparent rends: the main world's TransparentRends (elements in painting order between
// BeginGroup and EndGroup entries) copied into the render world when it changes, then prepared
// per view into a command list that the transparency stage walks pass by pass.
//
//   extract_vitrel_transparent_rends   copies the list when the main world changed it; handles
//                                      become asset identities
//   prepare_vitrel_transparent_rends   (Enqueue) rebuilds a view's PreparedTransparentRends when
//                                      the list or the prepared materials changed, an element
//                                      waited for its material last frame, or the view is new or
//                                      changed its sample count; refreshes the full-screen
//                                      pipeline ids and sizes the side buffers every frame
//
// A group's commands carry its initial backdrop (the level it starts from: -1 isolated; the
// parent's level d for a group opened with d groups open; inside a knockout parent the parent's
// own initial backdrop, so that a knockout group's elements all start from its initial backdrop)
// and its state word: bits 0-23 the alpha clamped to [0, 1] × 2^23 (NaN 0), 24-27 the blend
// mode, 28 the parent is a knockout group, 29 the group is isolated. An EndGroup command carries
// the values of the group that stays open (-1, 0, 0, 0, false, false at top level). A group left
// open at the end of the list is closed there (one warning).

#include "gpu_assets/rends.hpp"
#include "passes/opaque_rends.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace qx::core::passes::transparency {

namespace render_rend {
struct Element {
    UntypedAssetId mesh;
    UntypedAssetId material;
    std::uint64_t range_start = 0, range_end = 0;
};
using gpu_assets::transparent_rend::BeginGroup;
using gpu_assets::transparent_rend::EndGroup;
}  // namespace render_rend
using RenderTransparentRend = std::variant<render_rend::Element, render_rend::BeginGroup, render_rend::EndGroup>;

struct RenderTransparentRends {
    std::vector<RenderTransparentRend> rends;
    std::vector<IndexRange> ranges;
    engine::Tick source_changed = 0;
};

// One open group: what its BeginGroup command carries.
struct GroupValues {
    std::int64_t initial_backdrop = -1;
    std::uint32_t group_state = 0;
    float alpha = 0.0f;
    std::uint8_t blend_mode = 0;
    bool isolated = false;
    bool knockout = false;
    friend bool operator==(const GroupValues&, const GroupValues&) = default;
};

namespace command {
struct Draw {
    UntypedAssetId mesh;
    UntypedAssetId material;
    gpu::CachedRenderPipelineId pipeline;
    std::uint64_t range_start = 0, range_end = 0;
};
struct BeginGroup : GroupValues {};
struct EndGroup : GroupValues {};  // the group that stays open
}  // namespace command
using PreparedTransparentCommand = std::variant<command::Draw, command::BeginGroup, command::EndGroup>;

struct PreparedTransparentRends {
    std::vector<PreparedTransparentCommand> commands;
    std::vector<IndexRange> ranges;
};

std::uint32_t group_state_word(float alpha, std::uint8_t blend_mode, bool isolated, bool parent_knockout);

struct BuiltCommands {
    std::vector<PreparedTransparentCommand> commands;
    std::size_t deepest = 0;     // the deepest nesting depth
    bool skipped = false;        // an element waited for its material
    std::size_t unclosed = 0;    // groups closed at the end of the list
};
// The element's pipeline, or nothing when its material is not prepared yet.
using ElementPipeline = std::function<std::optional<gpu::CachedRenderPipelineId>(const render_rend::Element&)>;

// The command list of one view. Panics on an EndGroup with no open group.
BuiltCommands build_transparent_commands(const std::vector<RenderTransparentRend>& rends, const ElementPipeline& pipeline);

// Local state of the preparation across frames.
struct TransparentRendsPrepareState {
    bool retry = false;
    engine::Tick rends_seen = 0, materials_seen = 0;
    std::unordered_map<std::uint64_t, std::pair<std::uint32_t, bool>> views;  // samples, seen
    std::size_t side_buffer_count = 0;  // never decreases
    bool warned_unclosed = false;
};

void extract_vitrel_transparent_rends(engine::World& render_world);
void prepare_vitrel_transparent_rends(engine::World& render_world);

}  // namespace qx::core::passes::transparency
