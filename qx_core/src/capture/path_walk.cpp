/*
 * Plays a library path through C callbacks into a sampler over the caller's ClipState, then turns
 * the samples into a fill or a stroke. Both go through walk_path, which passes a WalkContext on
 * its own stack as the callbacks' user pointer. A library error comes back as a value and is
 * logged, while an exception raised in a callback reaches the caller. Fills are sampled already
 * mapped and strokes unmapped, so only stroking needs its matrices again afterwards.
 */
#include "capture/path_walk.hpp"

#include "qx_mupdf/context.hpp"
#include "qx_mupdf/guarded_calls.h"

#include <spdlog/spdlog.h>

#include <exception>

namespace qx::core::capture {
namespace {

// The walker's user record.
struct WalkContext {
    tess::PathSampler sampler;
    std::exception_ptr failure;  // the first thing a callback raised; later callbacks do nothing
};

// Runs one sampler step for a callback. The callbacks return nothing and so cannot stop the walk;
// after a failure the check on walk.failure turns the remaining steps into no-ops, which also
// keeps the first exception from being overwritten.
template <class F>
void guarded(void* arg, F step) noexcept {
    auto& walk = *static_cast<WalkContext*>(arg);
    if (walk.failure) return;
    try {
        step(walk.sampler);
    } catch (...) {
        walk.failure = std::current_exception();
    }
}

void moveto(fz_context*, void* arg, float x, float y) {
    guarded(arg, [&](tess::PathSampler& s) { s.moveto(x, y); });
}
void lineto(fz_context*, void* arg, float x, float y) {
    guarded(arg, [&](tess::PathSampler& s) { s.lineto(x, y); });
}
void curveto(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3) {
    guarded(arg, [&](tess::PathSampler& s) { s.curveto(x1, y1, x2, y2, x3, y3); });
}
void closepath(fz_context*, void* arg) {
    guarded(arg, [&](tess::PathSampler& s) { s.closepath(); });
}
void quadto(fz_context*, void* arg, float x1, float y1, float x2, float y2) {
    guarded(arg, [&](tess::PathSampler& s) { s.quadto(x1, y1, x2, y2); });
}
void rectto(fz_context*, void* arg, float x1, float y1, float x2, float y2) {
    guarded(arg, [&](tess::PathSampler& s) { s.rectto(x1, y1, x2, y2); });
}

// The two shorthand curves are left out: the library hands them over as full curves.
constexpr fz_path_walker SAMPLER_WALKER = {moveto, lineto, curveto, closepath, quadto, nullptr, nullptr, rectto};

std::string walk_error_text(const mupdf::MuPdfError& error) {
    return mupdf::format_binding_error(mupdf::BindingError{error});
}

}  // namespace

std::expected<void, mupdf::MuPdfError> walk_path(tess::ClipState& state, const fz_path* path, tess::Matrix matrix,
                                                 bool device_space, PathWalkCall walk_call) {
    WalkContext walk{tess::PathSampler(state, matrix, device_space), nullptr};
    ErrorRecord* error = nullptr;
    walk_call(mupdf::thread_context(), path, &SAMPLER_WALKER, &walk, &error);
    // Tested before the library's error, so a callback's exception wins when both are set.
    if (walk.failure) std::rethrow_exception(walk.failure);
    if (error != nullptr) return std::unexpected(mupdf::error_from_record(error));
    return {};
}

tess::StrokeOptions stroke_options(const fz_stroke_state& stroke) {
    return tess::StrokeOptions{static_cast<int>(stroke.start_cap), static_cast<int>(stroke.linejoin),
                               stroke.linewidth,  stroke.miterlimit,
                               stroke.dash_phase, stroke.dash_len,
                               stroke.dash_list};
}

void fill_path(tess::ClipState& state, const fz_path* path, bool even_odd, tess::Matrix matrix, bool is_clip,
               PathWalkCall walk) {
    if (auto walked = walk_path(state, path, matrix, true, walk); !walked) {
        spdlog::warn("Failed to walk path fill: {}", walk_error_text(walked.error()));
        // Samples taken before the failure may still be in the state, where they could join the
        // next path.
        tess::clear_sampler(state);
        return;
    }
    tess::add_sampled_fill(state, even_odd, is_clip);
}

void stroke_path(tess::ClipState& state, const fz_path* path, const fz_stroke_state& stroke, tess::Matrix ctm,
                 std::array<float, 4> pre, std::array<float, 2> pre_offset, bool is_clip, PathWalkCall walk) {
    const tess::Matrix pre_matrix{pre[0], pre[1], pre[2], pre[3], pre_offset[0], pre_offset[1]};
    // The combined matrix only sets the flatness here: with pre scaling by 2 and ctm by 3, curves
    // are sampled finely enough for a scale of 6 while the points keep their path coordinates.
    if (auto walked = walk_path(state, path, tess::concat(pre_matrix, ctm), false, walk); !walked) {
        spdlog::warn("Failed to walk path stroke: {}", walk_error_text(walked.error()));
        tess::clear_sampler(state);
        return;
    }
    tess::stroke_sampled_path(state, stroke_options(stroke), ctm, pre_matrix, is_clip);
}

}  // namespace qx::core::capture
