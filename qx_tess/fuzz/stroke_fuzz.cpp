// libFuzzer target: arbitrary paths, stroke settings, dash patterns and tolerances through the
// path sampler, the stroker and the solid flush under a page clip. Whatever the input, stroking must end, stay
// within memory and leave no sanitizer report; panics are contained by the flush's guard.
//
// Input: as stroke_input.hpp reads it.
#include "stroke_input.hpp"
#include "qx_base/panic.hpp"
#include "qx_tess/solid_flush.hpp"
#include "qx_tess/stroke_path.hpp"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace qx::tess;
using qx::tess::fuzz::stroke_input;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        qx::base::set_panic_hook([](const qx::base::PanicInfo&) {});
        spdlog::set_level(spdlog::level::off);  // warnings of hostile settings
        return true;
    }();
    (void)quiet;
    // Flushed as the tessellation job flushes: under the page's clip.
    Arena arena = Arena::with_chunk(4096);
    const ClipState clip = qx::tess::fuzz::letter_page_clip(arena);
    ClipState state;
    copy_clip_state(state, clip, arena);
    qx::base::PanicCatchScope scope;
    try {
        stroke_input(state, data, size);
    } catch (const qx::base::PanicUnwind&) {
        return 0;  // a NaN met by an edge comparison: the job drops the command
    }
    tessellate_solid_batch(state, clip, {0, 0, 0, 1}, 0, 0, arena);
    return 0;
}
