#pragma once
// Text commands: filled glyphs become quads over their MSDF images clipped by the clip in force
// (or, for a glyph with only a bitmap, an image), stroked glyphs have their outlines stroked like
// paths, and the characters go to the job's page text when the command carries new text.

#include "capture/capture_command.hpp"
#include "tessellation/replay_context.hpp"

namespace qx::core::tessellation {

void replay_fill_text(ReplayContext& replay, const capture::command::FillText& command);
void replay_stroke_text(ReplayContext& replay, const capture::command::StrokeText& command);
void replay_ignore_text(ReplayContext& replay, const capture::command::IgnoreText& command);

}  // namespace qx::core::tessellation
