#pragma once
// What one batch's replay works on: its commands and path words, the load's cancel flag, the job's
// tessellation context, the batch's DrawState (advanced in place) and the per-command scratch arena.

#include "capture/capture_batch.hpp"
#include "loading/abort_cookie.hpp"
#include "qx_tess/arena.hpp"
#include "tessellation/tessellation_context.hpp"

#include <cstdint>
#include <span>

namespace qx::core::tessellation {

struct ReplayContext {
    std::span<const capture::CaptureCommand> commands;
    const loading::AbortCookie& abort;
    TessellationContext& context;
    capture::DrawState& state;
    tess::Arena& scratch;  // reset after every command
    std::span<const std::uint64_t> path_words;
};

// A matrix counts as singular at this determinant or below: images and glyph quads under it draw
// nothing.
inline constexpr float SINGULAR_DETERMINANT = 1.1920929e-7f;  // 2^-23

}  // namespace qx::core::tessellation
