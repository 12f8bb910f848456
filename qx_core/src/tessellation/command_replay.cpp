/*
 * Replays captured drawing commands by dispatching each to a handler that advances the DrawState
 * and fills the tessellation context. Paths gather in the context's pending geometry, while group
 * markers go directly to the transparent list. Each drawn item takes its keys from the command
 * index, so a handler steps that index before it reads them. Depth order grows with colour
 * changes, transparent paths, groups and images, which keeps later transparent items apart from
 * earlier ones.
 */
#include "tessellation/command_replay.hpp"

#include "capture/path_walk.hpp"
#include "qx_base/panic.hpp"
#include "tessellation/clip_geometry.hpp"
#include "tessellation/image_replay.hpp"
#include "tessellation/pending_geometry.hpp"
#include "tessellation/text_replay.hpp"

#include <variant>

namespace qx::core::tessellation {
namespace {

namespace command = capture::command;

KeyPair current_keys(const capture::DrawState& state) { return {state.command_index, state.sub_index}; }

void flush(ReplayContext& replay) {
    KeyPair keys = current_keys(replay.state);
    flush_pending_geometry(replay.context, keys, replay.state, replay.scratch);
}

// The packed path that starts at `offset` of the batch's path words.
const fz_path* packed_path(const ReplayContext& replay, std::uint64_t offset) {
    // The offset counts path words, not bytes. The check covers only the start of the path, not
    // its length.
    QX_ASSERT(offset < replay.path_words.size(), "path offset {} outside {} path words", offset,
              replay.path_words.size());
    return reinterpret_cast<const fz_path*>(replay.path_words.data() + offset);
}

// Starts a path command: the depth order steps for a transparent colour.
void begin_path(capture::DrawState& state) {
    // An opaque path keeps the current depth order: at order 7, alpha 1.0 stays at 7 and alpha 0.5
    // moves to 8.
    if (state.color[3] < 1.0f) state.depth_order += 1;
    state.command_index += 1;
}

void finish_path(ReplayContext& replay) {
    KeyPair keys = current_keys(replay.state);
    finish_item(replay.context, keys, replay.state, replay.scratch);
}

// Call after a flush, so that geometry drawn before the group boundary is emitted ahead of the
// marker.
void push_group_item(ReplayContext& replay, TransparentPayload payload) {
    capture::DrawState& state = replay.state;
    state.depth_order += 1;
    state.command_index += 1;
    KeyPair keys = current_keys(state);
    replay.context.transparent.push_back({0, std::move(payload), keys.next()});
}

struct Dispatch {
    ReplayContext& replay;

    void operator()(const command::SetColor& c) const {
        // Pending geometry was drawn in the old colour, so it has to go out before the colour is
        // replaced; SetLayer flushes first for the same reason.
        flush(replay);
        replay.state.color = c.color;
        replay.state.depth_order += 1;
    }
    void operator()(const command::SetLayer& c) const {
        flush(replay);
        replay.state.layer = c.layer;
    }
    void operator()(const command::BeginGroup& c) const {
        flush(replay);
        replay.state.group_stack.push_back(c.group);
        push_group_item(replay, transparent::BeginGroup{c.group});
    }
    void operator()(const command::EndGroup&) const {
        flush(replay);
        // An end without a matching begin leaves the stack alone, but its marker is still pushed.
        if (!replay.state.group_stack.empty()) replay.state.group_stack.pop_back();
        push_group_item(replay, transparent::EndGroup{});
    }
    void operator()(const command::PushClip& c) const {
        TessellationContext& context = replay.context;
        build_clip_geometry(context.push_clip_copy(), c.entry, context.glyph_cache, context.advances);
        flush(replay);
    }
    void operator()(const command::PopClip&) const {
        // A pop on an empty stack removes nothing; the flush happens either way.
        if (!replay.context.clip_stack.empty()) replay.context.clip_stack.pop_back();
        flush(replay);
    }
    void operator()(const command::FillPath& c) const {
        begin_path(replay.state);
        capture::fill_path(replay.context.pending, packed_path(replay, c.path_offset), c.even_odd != 0, c.matrix, false);
        finish_path(replay);
    }
    void operator()(const command::StrokePath& c) const {
        begin_path(replay.state);
        const fz_path* path = packed_path(replay, c.path_offset);
        // Without a stroke nothing is added, yet the command index has stepped and finish_path
        // still runs.
        if (c.stroke != nullptr) {
            capture::stroke_path(replay.context.pending, path, *c.stroke, c.matrix, {1, 0, 0, 1}, {0, 0}, false);
        }
        finish_path(replay);
    }
    void operator()(const command::FillText& c) const { replay_fill_text(replay, c); }
    void operator()(const command::StrokeText& c) const { replay_stroke_text(replay, c); }
    void operator()(const command::IgnoreText& c) const { replay_ignore_text(replay, c); }
    void operator()(const command::Image& c) const {
        // Paths before the image are flushed so that they keep their place beneath it.
        flush(replay);
        capture::DrawState& state = replay.state;
        // An image takes two steps of depth order: from 4, it is drawn at 5 and the state ends at
        // 6. The final value is computed from the saved `order`, so it does not depend on what
        // draw_image does to the state.
        const std::uint32_t order = state.depth_order;
        state.depth_order = order + 1;
        state.command_index += 1;
        KeyPair keys = current_keys(state);
        draw_image(replay, c, order + 1, keys);
        state.depth_order = order + 2;
    }
};

}  // namespace

void replay_commands(ReplayContext& replay) {
    for (const capture::CaptureCommand& command : replay.commands) {
        if (replay.abort.is_aborted()) return;
        std::visit(Dispatch{replay}, command);
        // Scratch data lives for one command only; nothing kept for a later one may point into it.
        replay.scratch.reset();
    }
    // The last paths may still be pending, as no later state change has flushed them.
    flush(replay);
}

}  // namespace qx::core::tessellation
