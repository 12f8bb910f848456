/*
 * Adds the polygons of one clip entry, with the winding rule they fall under, to the solid and
 * line parts of a ClipState. The entry's kind picks the builder: fills, strokes, text, stroked
 * text or the outline of an image mask. Separate rules intersect, so all the pieces of one clip,
 * such as the glyphs of a text, have to share a single rule per part. Where an outline cannot be
 * made, the rule is still added without edges, which leaves nothing inside the clip.
 */
#include "tessellation/clip_geometry.hpp"

#include "capture/path_walk.hpp"
#include "log/log_facility.hpp"
#include "qx_mupdf/errors.hpp"
#include "tessellation/glyph_outline.hpp"
#include "tessellation/text_items.hpp"

namespace qx::core::tessellation {
namespace {

using tess::ClipState;
using tess::WindingPredicate;

// Returns the new rule's index, which edges store to name the rule they belong to; it stays valid
// only while no earlier rule is removed.
std::uint64_t push_clip_rule(tess::TessLists& part, WindingPredicate predicate) {
    part.rules.push(tess::WindingRule{predicate, 0, 1, 0});
    return part.rules.size() - 1;
}

// The predicate the stroker gives outlines drawn under `ctm`.
WindingPredicate outline_predicate(const tess::Matrix& ctm) {
    // A mirroring matrix has a negative determinant and reverses the outline's direction, so the
    // opposite sign of winding counts as inside: {1, 0, 0, -1} has determinant -1 and takes
    // positive_rule.
    return ctm.determinant() < 0 ? tess::positive_rule : tess::negative_rule;
}

// Stroked clips: stroke_path appends one rule per sub-path; as clip rules they would intersect.
// Everything outlined since `first_rule` / `first_edge` goes under one rule instead, and the same
// polygons go to the line part under one rule, so centre lines are cut too.
struct StrokeClip {
    ClipState& state;
    std::size_t first_rule;
    std::size_t first_edge;

    // Must be constructed before any outline of the clip is stroked, since the sizes noted here
    // separate this clip's rules and edges from those of the enclosing clips.
    explicit StrokeClip(ClipState& s) : state(s), first_rule(s.solid.rules.size()), first_edge(s.solid.edges.size()) {}

    // Call once, after the last stroke. With 2 rules present before and a stroke of 3 sub-paths,
    // the edges name rules 2, 3 and 4; truncating to 2 and pushing one rule gives it index 2, and
    // the loop then points every new edge at it. Without that relabelling, edges would name rules
    // that no longer exist.
    void bind(WindingPredicate predicate) {
        state.solid.rules.truncate(first_rule);
        const std::uint64_t rule = push_clip_rule(state.solid, predicate);
        const std::uint64_t line_rule = push_clip_rule(state.line, predicate);
        state.line.edges.reserve(state.line.edges.size() + state.solid.edges.size() - first_edge);
        for (std::size_t i = first_edge; i < state.solid.edges.size(); ++i) {
            tess::TessEdge& edge = state.solid.edges[i];
            edge.rule = rule;
            tess::TessEdge line_edge = edge;
            // The two parts number their rules separately, so the copy needs the line part's own
            // index.
            line_edge.rule = line_rule;
            state.line.edges.push(line_edge);
        }
    }
};

// The sampled sub-paths as contours of both parts under the given rules.
void add_sampled_contours(ClipState& state, std::uint64_t solid_rule, std::uint64_t line_rule) {
    std::uint64_t start = 0;
    for (const tess::SubPath& subpath : state.subpaths) {
        // `end` is one past the sub-path's last point, counted over all points: ends of 4 and 7
        // give points 0 to 3 and 4 to 6.
        const std::span<const tess::Point> points{state.points.data + start, subpath.end - start};
        tess::SolidTessellator::add_contour(state.solid, points, solid_rule);
        tess::LineTessellator::add_contour(state.line, points, line_rule);
        start = subpath.end;
    }
    // Emptied so that the next glyph's contours do not include this one's again.
    tess::clear_sampler(state);
}

void filled_path_clip(ClipState& state, const capture::ClipEntry& entry, capture::PathWalkCall walk) {
    // Compared after the call: an unchanged count is the sign that fill_path added no rule.
    const std::size_t rules = state.solid.rules.size();
    capture::fill_path(state, entry.path, entry.even_odd != 0, entry.matrix, true, walk);
    if (state.solid.rules.size() == rules) {
        // Not walked: the clip keeps its rule, with nothing inside it.
        const WindingPredicate predicate = entry.even_odd != 0 ? tess::even_odd_rule : tess::nonzero_rule;
        push_clip_rule(state.solid, predicate);
        push_clip_rule(state.line, predicate);
    }
}

void stroked_path_clip(ClipState& state, const capture::ClipEntry& entry, capture::PathWalkCall walk) {
    StrokeClip clip(state);
    if (entry.stroke != nullptr) {
        capture::stroke_path(state, entry.path, *entry.stroke, entry.matrix, {1, 0, 0, 1}, {0, 0}, true, walk);
    }
    // Runs without a stroke too, so that both parts still get their rule, then with no edges.
    clip.bind(outline_predicate(entry.matrix));
}

void text_clip(ClipState& state, const capture::ClipEntry& entry, page_assets::GlyphCache& glyphs, AdvanceMemo& advances) {
    // Pushed once, ahead of the glyphs, so the clip is the union of their shapes; a rule for each
    // glyph would keep only what lies inside all of them.
    const std::uint64_t solid_rule = push_clip_rule(state.solid, tess::nonzero_rule);
    const std::uint64_t line_rule = push_clip_rule(state.line, tess::nonzero_rule);
    for_each_text_item(entry.text, entry.matrix, advances, [&](const TextItem& item) {
        const page_assets::OwnedPath outline = cached_glyph_outline(glyphs, item);
        if (outline.get() == nullptr) return;
        if (auto walked = capture::walk_path(state, outline.get(), glyph_matrix(item), true, glyphs.calls->path_walk); !walked) {
            log::logger(TESSELLATION_TARGET)
                ->warn("Failed to walk path fill: {}", mupdf::format_binding_error(mupdf::BindingError{walked.error()}));
            // Drops whatever the failed walk had sampled, which would otherwise join the next
            // glyph's contours. Only this glyph is lost from the clip.
            tess::clear_sampler(state);
            return;
        }
        add_sampled_contours(state, solid_rule, line_rule);
    });
}

void stroked_text_clip(ClipState& state, const capture::ClipEntry& entry, page_assets::GlyphCache& glyphs,
                       AdvanceMemo& advances) {
    // One StrokeClip spans the whole text, so bind gathers the strokes of all glyphs under one
    // rule.
    StrokeClip clip(state);
    if (entry.stroke != nullptr) {
        for_each_text_item(entry.text, entry.matrix, advances, [&](const TextItem& item) {
            const page_assets::OwnedPath outline = cached_glyph_outline(glyphs, item);
            if (outline.get() == nullptr) return;
            const fz_matrix& t = item.span->trm;
            capture::stroke_path(state, outline.get(), *entry.stroke, entry.matrix, {t.a, t.b, t.c, t.d},
                                 {item.metrics.glyph_text_matrix[4], item.metrics.glyph_text_matrix[5]}, true,
                                 glyphs.calls->path_walk);
        });
    }
    clip.bind(outline_predicate(entry.matrix));
}

void image_mask_clip(ClipState& state, const capture::ClipEntry& entry) {
    const tess::Matrix& m = entry.matrix;
    // The image fills the unit square, so its mapped corners bound the mask: scaling by 200 and
    // 100 and moving by (10, 20) gives (10, 20), (210, 20), (210, 120) and (10, 120). The corners
    // go round in order to form a closed outline.
    const std::array<tess::Point, 4> corners{m.map({0, 0}), m.map({1, 0}), m.map({1, 1}), m.map({0, 1})};
    tess::SolidTessellator::add_contour(state.solid, corners, push_clip_rule(state.solid, tess::nonzero_rule));
    tess::LineTessellator::add_contour(state.line, corners, push_clip_rule(state.line, tess::nonzero_rule));
}

}  // namespace

void build_clip_geometry(ClipState& state, const capture::ClipEntry& entry, page_assets::GlyphCache& glyphs,
                         AdvanceMemo& advances) {
    // Kinds 0 and 1 share the stroked text builder. A kind not listed adds no rule, so the
    // enclosing clips stay as they are.
    switch (static_cast<std::uint8_t>(entry.kind)) {
    case 0:
    case 1: stroked_text_clip(state, entry, glyphs, advances); break;
    case 2: filled_path_clip(state, entry, glyphs.calls->path_walk); break;
    case 3: stroked_path_clip(state, entry, glyphs.calls->path_walk); break;
    case 4: text_clip(state, entry, glyphs, advances); break;
    case 6: image_mask_clip(state, entry); break;
    default: break;
    }
}

}  // namespace qx::core::tessellation
