#pragma once
// Synthetic batches for the tessellation job: library paths, texts and clip entries made here,
// recorded into a CaptureBatch as the capture device would, run through the job on the calling
// thread, and the completed page collected; plus point tests on the resulting meshes.

#include "capture/capture_batch.hpp"
#include "qx_mupdf/context.hpp"
#include "tessellation/tessellation_job.hpp"
#include "tessellation/text_items.hpp"

#include <mupdf/fitz.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

namespace qx::core::tessellation::testing {

using capture::CaptureBatch;
using capture::ClipEntry;
using capture::ClipKind;
namespace command = capture::command;

inline constexpr PageRect PAGE{0, 0, 100, 100};

inline fz_context* ctx() { return mupdf::thread_context(); }

// A path of closed polygons, or of open polylines.
inline fz_path* make_path(std::initializer_list<std::vector<tess::Point>> contours, bool closed = true) {
    fz_path* path = fz_new_path(ctx());
    for (const auto& contour : contours) {
        fz_moveto(ctx(), path, contour[0].x, contour[0].y);
        for (std::size_t i = 1; i < contour.size(); ++i) fz_lineto(ctx(), path, contour[i].x, contour[i].y);
        if (closed) fz_closepath(ctx(), path);
    }
    return path;
}

inline fz_path* rect_path(float x0, float y0, float x1, float y1) {
    return make_path({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}});
}

inline fz_stroke_state* make_stroke(float width) {
    fz_stroke_state* stroke = fz_new_stroke_state(ctx());
    stroke->linewidth = width;
    return stroke;
}

// One text item: glyph id, character and the item's position; all items share a size-`size` font
// matrix.
struct Glyph {
    int id;
    int ucs;
    float x;
    float y;
};
inline fz_text* make_text(fz_font* font, float size, std::initializer_list<Glyph> glyphs, int wmode = 0) {
    fz_text* text = fz_new_text(ctx());
    for (const Glyph& g : glyphs) {
        fz_show_glyph(ctx(), text, font, fz_make_matrix(size, 0, 0, size, g.x, g.y), g.id, g.ucs, wmode, 0,
                      FZ_BIDI_NEUTRAL, FZ_LANG_UNSET);
    }
    return text;
}

// Records commands into a batch that starts as a page starts (depth order 1, opaque black). Every
// object handed in gets a reference of the batch's own.
struct BatchBuilder {
    CaptureBatch batch;

    BatchBuilder() { batch.depth_order = 1; }
    template <class C>
    BatchBuilder& add(C c) {
        batch.commands.emplace_back(std::move(c));
        return *this;
    }
    BatchBuilder& color(float r, float g, float b, float a) { return add(command::SetColor{{r, g, b, a}}); }
    BatchBuilder& layer(std::uint64_t layer) { return add(command::SetLayer{layer}); }
    BatchBuilder& begin_group(std::uint64_t word) { return add(command::BeginGroup{word}); }
    BatchBuilder& end_group() { return add(command::EndGroup{}); }
    BatchBuilder& push_clip(const ClipEntry& entry) { return add(command::PushClip{capture::clone_clip_entry(entry)}); }
    BatchBuilder& initial_clip(const ClipEntry& entry) {
        batch.initial_clips.push_back(capture::clone_clip_entry(entry));
        return *this;
    }
    BatchBuilder& pop_clip() { return add(command::PopClip{}); }
    BatchBuilder& fill(const fz_path* path, bool even_odd = false, tess::Matrix m = {}) {
        const auto offset = capture::append_packed_path(batch, path);
        EXPECT_TRUE(offset);
        return add(command::FillPath{m, offset.value_or(0), std::uint8_t(even_odd ? 1 : 0)});
    }
    BatchBuilder& stroke(const fz_path* path, fz_stroke_state* stroke, tess::Matrix m = {}) {
        const auto offset = capture::append_packed_path(batch, path);
        EXPECT_TRUE(offset);
        return add(command::StrokePath{m, offset.value_or(0), fz_keep_stroke_state(ctx(), stroke)});
    }
    BatchBuilder& fill_text(fz_text* text, bool new_text = true, tess::Matrix m = {}) {
        return add(command::FillText{m, fz_keep_text(ctx(), text), std::uint8_t(new_text ? 1 : 0)});
    }
    BatchBuilder& stroke_text(fz_text* text, fz_stroke_state* stroke, bool new_text = true, tess::Matrix m = {}) {
        return add(command::StrokeText{m, fz_keep_text(ctx(), text), fz_keep_stroke_state(ctx(), stroke),
                                       std::uint8_t(new_text ? 1 : 0)});
    }
    BatchBuilder& ignore_text(fz_text* text, tess::Matrix m = {}) {
        return add(command::IgnoreText{m, fz_keep_text(ctx(), text)});
    }
    BatchBuilder& image(fz_image* image, tess::Matrix m, float alpha = 1.0f) {
        command::Image c;
        c.matrix = m;
        c.image = fz_keep_image(ctx(), image);
        c.alpha = alpha;
        return add(c);
    }
    CaptureBatch take() { return std::move(batch); }
};

// The jobs' shared state of one load, on the calling thread; completed pages are collected.
class JobRun {
public:
    explicit JobRun(capture::JobSettings settings = {},
                    const page_assets::GlyphEngineCalls& calls = page_assets::GUARDED_GLYPH_CALLS,
                    std::size_t pages = 4)
        : shared(std::make_shared<TessellationShared>()) {
        shared->load = std::make_shared<capture::LoadContext>();
        shared->settings = settings;
        shared->abort = loading::AbortCookie::create().value();
        shared->progress = capture::make_page_progress(pages);
        shared->progress_count = pages;
        shared->glyphs = std::make_shared<page_assets::GlyphCache>(32, calls);
        shared->images = std::make_shared<page_assets::ImageCache>(4096, 4096, 1 << 26);
        shared->post_process = [this](PageTessellationOutput page) {
            std::lock_guard lock(mutex);
            completed.push_back(std::move(page));
        };
    }

    void job(std::uint64_t page, CaptureBatch batch) {
        run_tessellation_job({shared, std::move(batch), page, PAGE});
    }
    void finish(std::uint64_t page, std::uint64_t jobs) { page_finished_job(shared, page, PAGE, jobs); }

    // One batch as a whole page: the page's output without its page quad.
    PageTessellationOutput page(CaptureBatch batch) {
        job(0, std::move(batch));
        finish(0, 1);
        EXPECT_EQ(completed.size(), 1U);
        PageTessellationOutput out = std::move(completed.back());
        completed.clear();
        EXPECT_FALSE(out.solid.empty());
        if (!out.solid.empty()) out.solid.pop_back();
        return out;
    }

    // The page's entry as merged so far (the page not complete).
    template <class Read>
    void read_entry(std::uint64_t page, Read&& read) {
        shared->outputs.update(page, [&](PageTessellationOutput& entry) { read(entry); });
    }

    std::shared_ptr<TessellationShared> shared;
    std::mutex mutex;
    std::vector<PageTessellationOutput> completed;
};

// A w x h white RGB image.
inline fz_image* white_image(int w, int h) {
    fz_pixmap* pixmap = fz_new_pixmap(ctx(), fz_device_rgb(ctx()), w, h, nullptr, 0);
    fz_clear_pixmap_with_value(ctx(), pixmap, 255);
    fz_image* image = fz_new_image_from_pixmap(ctx(), pixmap, nullptr);
    fz_drop_pixmap(ctx(), pixmap);
    return image;
}

inline fz_font* helvetica() { return fz_new_base14_font(ctx(), "Helvetica"); }
inline int glyph_of(fz_font* font, int character) { return fz_encode_character(ctx(), font, character); }

// Whether (x, y) lies in one of the triangles, edges included (shared diagonals count).
template <class Vertex>
bool covers(const std::vector<Vertex>& v, const std::vector<std::uint32_t>& indices, float x, float y) {
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const Vertex& a = v[indices[t]];
        const Vertex& b = v[indices[t + 1]];
        const Vertex& c = v[indices[t + 2]];
        const float d1 = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        const float d2 = (c.x - b.x) * (y - b.y) - (c.y - b.y) * (x - b.x);
        const float d3 = (a.x - c.x) * (y - c.y) - (a.y - c.y) * (x - c.x);
        if ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0)) return true;
    }
    return false;
}

inline bool filled_at(const std::vector<OpaqueGeometry>& meshes, float x, float y) {
    for (const OpaqueGeometry& g : meshes) {
        if (covers(g.vertices, g.indices, x, y)) return true;
    }
    return false;
}

// Whether a line segment passes within 0.01 of (x, y).
inline bool line_at(const std::vector<OpaqueGeometry>& meshes, float x, float y) {
    for (const OpaqueGeometry& g : meshes) {
        for (std::size_t s = 0; s + 1 < g.indices.size(); s += 2) {
            const auto& a = g.vertices[g.indices[s]];
            const auto& b = g.vertices[g.indices[s + 1]];
            const float dx = b.x - a.x;
            const float dy = b.y - a.y;
            const float t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
            if (std::hypot(a.x + t * dx - x, a.y + t * dy - y) < 0.01f) return true;
        }
    }
    return false;
}

// Engine calls that fail on request: the glyph cache's, and the advances and path walks of the
// replay and the clips.
struct Faults {
    bool walk_fails = false;
    bool outline_fails = false;     // glyphs then render as fallback bitmaps
    bool width_fails = false;       // the horizontal advance of a vertical span
    bool abort_on_advance = false;  // cancels the load from inside a text command
    loading::AbortCookie* abort = nullptr;
};
inline Faults faults;

inline ErrorRecord* fault_record(const char* message) {
    auto* record = static_cast<ErrorRecord*>(std::malloc(sizeof(ErrorRecord)));
    record->code = 2;
    record->message = strdup(message);
    return record;
}

inline const page_assets::GlyphEngineCalls STAND_IN_CALLS = [] {
    page_assets::GlyphEngineCalls calls = page_assets::GUARDED_GLYPH_CALLS;
    calls.glyph_outline = [](fz_context* c, fz_font* font, uint32_t glyph, const fz_matrix* m,
                             ErrorRecord** error) -> fz_path* {
        if (faults.outline_fails) {
            *error = fault_record("outline failed");
            return nullptr;
        }
        return guarded_glyph_outline(c, font, glyph, m, error);
    };
    calls.path_walk = [](fz_context* c, const fz_path* path, const fz_path_walker* walker, void* arg,
                         ErrorRecord** error) {
        if (faults.walk_fails) {
            *error = fault_record("walk failed");
            return;
        }
        guarded_path_walk(c, path, walker, arg, error);
    };
    calls.glyph_advance = [](fz_context* c, fz_font* font, uint32_t glyph, uint8_t mode, ErrorRecord** error) {
        if (faults.abort_on_advance && faults.abort != nullptr) faults.abort->request_abort();
        if (faults.width_fails && mode == 0) {
            *error = fault_record("no width");
            return 0.0f;
        }
        return guarded_glyph_advance(c, font, glyph, mode, error);
    };
    return calls;
}();

// Resets the faults when a test ends.
struct FaultScope {
    FaultScope() { faults = {}; }
    ~FaultScope() { faults = {}; }
};

inline ClipEntry path_clip(const fz_path* path, bool even_odd = false, tess::Matrix m = {}) {
    ClipEntry entry;
    entry.kind = ClipKind::Path;
    entry.path = path;
    entry.even_odd = even_odd ? 1 : 0;
    entry.matrix = m;
    return entry;
}

}  // namespace qx::core::tessellation::testing
