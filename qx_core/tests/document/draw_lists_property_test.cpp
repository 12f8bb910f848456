// Random pages against a per-index oracle: for random parts, texture slots, draw ranges and
// transparent command lists with nested groups, and random layer and annotation visibility, the
// page lists draw each stored mesh's visible indices in order, each once, one pair per maximal
// visible run, with the groups in command order.

#include "post_update_fixture.hpp"

#include <gtest/gtest.h>

#include <random>

namespace qx::core::document {
namespace {

using namespace testing;
namespace tr = gpu_assets::transparent_rend;
using Pairs = std::vector<IndexRange>;

// Generated ranges take their layer below this count and the oracle indexes doc.layers with it
// unchecked, so the test has to resize doc.layers to it before a page is drawn.
constexpr std::uint64_t LAYERS = 4;       // the root and three layers
constexpr std::uint64_t ANNOTATIONS = 3;  // visibility flags

// What one entry of a list should hold: a draw (mesh, material, pairs) or a group marker.
struct Expected {
    // Group markers leave mesh, material and pairs at their defaults in both the actual and the
    // expected vector, so expect_same can compare all four fields for draws and markers alike.
    enum class Kind { Draw, Begin, End } kind = Kind::Draw;
    engine::UntypedHandle mesh;
    engine::UntypedHandle material;
    Pairs pairs;
};

struct Generator {
    std::mt19937 rng;
    // Returns 0 to n - 1, so n must be at least 1: with 0 the unsigned subtraction wraps and the
    // whole 32-bit range can come back. The C++ standard fixes the output of mt19937 but not that
    // of uniform_int_distribution, so one seed may give different pages under different standard
    // libraries.
    std::uint32_t below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng); }

    // Gives 0 to max_count ranges, upper end included, about half of them on annotations and half
    // on layers. A range has 1 to 5 indices, so empty spans come from empty lists and slots, not
    // from zero-length ranges.
    std::vector<DrawRange> ranges(std::uint32_t max_count) {
        std::vector<DrawRange> out(below(max_count + 1));
        for (auto& r : out) {
            r.layer = below(2) == 0 ? annotation_ref(below(ANNOTATIONS)) : below(LAYERS);
            r.index_count = 1 + below(5);
        }
        return out;
    }
    // Slots over consecutive spans of `ranges`, from index `first_index`; some spans empty.
    std::vector<TextureSlot> slots(const std::vector<DrawRange>& ranges, std::uint32_t first, std::uint32_t end,
                                   std::uint32_t first_index, bool masks) {
        std::vector<TextureSlot> out;
        std::uint32_t index = first_index;
        // A step of 0 leaves `first` in place and gives an empty slot, and out.empty() makes even
        // an empty span yield one slot. With range counts {2, 5, 1} from index 3, two steps of 2
        // give slot [0, 2) at index 3 and, cut off at `end`, slot [2, 3) at index 10.
        while (first < end || out.empty()) {
            const std::uint32_t next = std::min(end, first + below(3));
            out.push_back(slot(masks, first, next, index));
            for (std::uint32_t r = first; r < next; ++r) index += ranges[r].index_count;
            first = next;
        }
        return out;
    }
    TexturedMeshPart textured(bool masks) {
        TexturedMeshPart part;
        part.draw_ranges = ranges(6);
        const auto n = static_cast<std::uint32_t>(part.draw_ranges.size());
        part.textures = slots(part.draw_ranges, 0, n, 0, masks);
        // A textured part owns its mesh, so its slots start at index 0 and the mesh needs just the
        // sum of its range counts.
        part.mesh = image_mesh(index_total(part.draw_ranges));
        return part;
    }
    // Appends a span of new ranges to the transparent list; returns (first, end, first index).
    std::array<std::uint32_t, 3> span(TransparentArt& t) {
        const auto first = static_cast<std::uint32_t>(t.draw_ranges.size());
        // A start of 0 to 3 often leaves leading indices that no range covers. Lists that counted
        // from 0 instead of from the command's first index would then give other pairs than the
        // oracle.
        const std::uint32_t first_index = below(4);
        for (const DrawRange& r : ranges(4)) t.draw_ranges.push_back(r);
        return {first, static_cast<std::uint32_t>(t.draw_ranges.size()), first_index};
    }
    // Choices come from one random stream in a fixed order, so adding, removing or moving a call
    // to below() shifts the later choices of a seed and changes its page.
    PageArt page() {
        using Kind = TransparentCommand::Kind;
        PageArt art;
        for (std::uint32_t i = below(4); i > 0; --i) art.solids.push_back(color_part(ranges(6)));
        for (std::uint32_t i = below(3); i > 0; --i) art.lines.push_back(color_part(ranges(6)));
        for (std::uint32_t i = below(3); i > 0; --i) art.images.push_back(textured(true));
        for (std::uint32_t i = below(3); i > 0; --i) art.glyphs.push_back(textured(false));
        TransparentArt& t = art.transparent;
        int depth = 0;
        // Runs on after the random picks are used up until open groups are closed. If two picks
        // both open a group, i reaches 0 with depth 2, and two more rounds append the two ends.
        for (std::uint32_t i = below(12); i > 0 || depth > 0; i = i > 0 ? i - 1 : 0) {
            // The closing rounds rely on value 5 being EndGroup: with another enumerator there,
            // depth would not fall and the loop would not end.
            const std::uint32_t pick = i == 0 ? 5 : below(6);
            TransparentCommand c;
            c.kind = static_cast<Kind>(pick);
            // An end without an open group is dropped, which keeps the command list balanced. The
            // pick is still spent, because `continue` runs the loop's countdown.
            if (c.kind == Kind::EndGroup && depth == 0) continue;
            depth += c.kind == Kind::BeginGroup ? 1 : c.kind == Kind::EndGroup ? -1 : 0;
            if (c.kind == Kind::Solid || c.kind == Kind::Line) {
                const auto [first, end, first_index] = span(t);
                c.first_range = first;
                c.end_range = end;
                c.first_index = first_index;
                // The mesh must hold the uncovered leading indices as well as the ranges: a start
                // of 3 with counts 2 and 4 needs 9 indices.
                std::uint32_t total = first_index;
                for (std::uint32_t r = first; r < end; ++r) total += t.draw_ranges[r].index_count;
                auto& meshes = c.kind == Kind::Solid ? t.solid_meshes : t.line_meshes;
                // The size before the push is the position the new mesh will get, so this line has
                // to come first.
                c.mesh = meshes.size();
                meshes.push_back(color_mesh(total));
            } else if (c.kind == Kind::Image || c.kind == Kind::Glyph) {
                const bool image = c.kind == Kind::Image;
                const auto [first, end, first_index] = span(t);
                auto& textures = image ? t.image_textures : t.glyph_textures;
                c.first_slot = textures.size();
                // Slots of different commands share one vector, and [first_slot, end_slot) marks
                // this command's part of it. The ranges in these slots are positions in the whole
                // t.draw_ranges, not offsets from the command's first range.
                for (auto& s : slots(t.draw_ranges, first, end, first_index, image)) textures.push_back(std::move(s));
                c.end_slot = textures.size();
                auto& meshes = image ? t.image_meshes : t.glyph_meshes;
                c.mesh = meshes.size();
                // 64 is more than a span can reach: a start of at most 3 plus four ranges of 5
                // indices ends at 23.
                meshes.push_back(image_mesh(64));
            } else if (c.kind == Kind::BeginGroup) {
                // The bytes vary from group to group, but expect_same sees only begin and end
                // markers, so their values are not compared in this test.
                c.group = {static_cast<std::uint8_t>(below(256)), 0, 0x80, 0x3F, static_cast<std::uint8_t>(below(16))};
            }
            t.commands.push_back(c);
        }
        return art;
    }
};

// The oracle: every index of the span marked visible or not, then its maximal visible runs.
Pairs visible_runs(const Document& doc, std::span<const DrawRange> ranges, std::uint32_t first_index) {
    // One flag per index, with position 0 standing for first_index. From index 2, a visible range
    // of 2, a hidden one of 3 and a visible one of 1 give the flags 1 1 0 0 0 1 and the pairs {2,
    // 4} and {7, 8}.
    std::vector<bool> shown;
    for (const DrawRange& r : ranges) {
        const bool visible = is_annotation_ref(r.layer) ? doc.annotation_visibility[annotation_index(r.layer)]
                                                        : doc.layers[r.layer].visible;
        shown.insert(shown.end(), r.index_count, visible);
    }
    Pairs out;
    for (std::uint32_t i = 0; i < shown.size(); ++i) {
        if (!shown[i]) continue;
        // Pairs are half-open, so an index equal to the last end continues that run. Neighbouring
        // visible ranges therefore merge into one pair even when they are on different layers.
        if (!out.empty() && out.back().end == first_index + i) {
            ++out.back().end;
        } else {
            out.push_back({first_index + i, first_index + i + 1});
        }
    }
    return out;
}

template <class T>
std::optional<engine::UntypedHandle> handle_if_stored(const page_assets::StoredAsset<T>& mesh) {
    if (const auto* h = mesh.handle()) return engine::UntypedHandle(*h);
    return std::nullopt;
}
// Dereferences the slot's material, so it may be called only once that is filled in; the oracles
// run after the frames.
engine::UntypedHandle material_of(const TextureSlot& s) {
    return std::visit([](const auto& h) { return engine::UntypedHandle(h); }, *s.material);
}

void expect_draw(std::vector<Expected>& out, const std::optional<engine::UntypedHandle>& mesh,
                 engine::UntypedHandle material, Pairs pairs) {
    // A draw with no stored mesh or no visible index gets no entry at all, rather than an entry
    // with empty pairs.
    if (mesh && !pairs.empty()) out.push_back({Expected::Kind::Draw, *mesh, std::move(material), std::move(pairs)});
}

void expect_slots(std::vector<Expected>& out, const Document& doc, const std::optional<engine::UntypedHandle>& mesh,
                  std::span<const TextureSlot> slots, std::span<const DrawRange> ranges) {
    for (const TextureSlot& s : slots) {
        // Leaves before material_of is reached, so the materials of a mesh that is not stored are
        // not read.
        if (!mesh) return;
        expect_draw(out, mesh, material_of(s),
                    visible_runs(doc, ranges.subspan(s.first_range, s.end_range - s.first_range), s.first_index));
    }
}

std::vector<Expected> oracle_opaque(const Document& doc, const PageArt& art) {
    std::vector<Expected> out;
    for (const auto& p : art.solids) {
        expect_draw(out, handle_if_stored(p.mesh), engine::UntypedHandle(doc.solid_material),
                    visible_runs(doc, p.draw_ranges, 0));
    }
    for (const auto& p : art.lines) {
        expect_draw(out, handle_if_stored(p.mesh), engine::UntypedHandle(doc.line_material),
                    visible_runs(doc, p.draw_ranges, 0));
    }
    // Images come before glyphs, after the solids and lines above; expect_same compares by
    // position, so this order is part of what is checked.
    for (const auto* parts : {&art.images, &art.glyphs}) {
        for (const auto& p : *parts) expect_slots(out, doc, handle_if_stored(p.mesh), p.textures, p.draw_ranges);
    }
    return out;
}

std::vector<Expected> oracle_transparent(const Document& doc, const TransparentArt& t) {
    using Kind = TransparentCommand::Kind;
    std::vector<Expected> out;
    for (const TransparentCommand& c : t.commands) {
        switch (c.kind) {
            case Kind::Solid:
            case Kind::Line: {
                const bool solid = c.kind == Kind::Solid;
                expect_draw(out, handle_if_stored((solid ? t.solid_meshes : t.line_meshes)[c.mesh]),
                            engine::UntypedHandle(solid ? doc.transparent_solid_material : doc.transparent_line_material),
                            visible_runs(doc, std::span(t.draw_ranges).subspan(c.first_range, c.end_range - c.first_range),
                                         c.first_index));
                break;
            }
            case Kind::Image:
            case Kind::Glyph: {
                const bool image = c.kind == Kind::Image;
                const auto& slots = image ? t.image_textures : t.glyph_textures;
                // Passes the whole range list, since the slots hold positions in it, while the
                // slots themselves are cut down to this command's.
                expect_slots(out, doc, handle_if_stored((image ? t.image_meshes : t.glyph_meshes)[c.mesh]),
                             std::span(slots).subspan(c.first_slot, c.end_slot - c.first_slot), t.draw_ranges);
                break;
            }
            // Markers are added without a look at what the group holds, so a group whose draws are
            // all left out still expects its begin and its end.
            case Kind::BeginGroup: out.push_back({Expected::Kind::Begin, {}, {}, {}}); break;
            case Kind::EndGroup: out.push_back({Expected::Kind::End, {}, {}, {}}); break;
        }
    }
    return out;
}

template <class List, class Rend>
Expected actual_draw(const List& list, const Rend& rend) {
    return {Expected::Kind::Draw, rend.mesh, rend.material, pairs_of(list, rend)};
}

void expect_same(const std::vector<Expected>& actual, const std::vector<Expected>& expected, std::uint32_t seed,
                 const char* list) {
    // ASSERT_EQ returns from this helper only, which keeps the indexing below within both vectors;
    // the test goes on and finds the failure through HasFailure.
    ASSERT_EQ(actual.size(), expected.size()) << list << ", seed " << seed;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].kind, expected[i].kind) << list << " entry " << i << ", seed " << seed;
        EXPECT_EQ(actual[i].mesh, expected[i].mesh) << list << " entry " << i << ", seed " << seed;
        EXPECT_EQ(actual[i].material, expected[i].material) << list << " entry " << i << ", seed " << seed;
        EXPECT_EQ(actual[i].pairs, expected[i].pairs) << list << " entry " << i << ", seed " << seed;
    }
}

// Takes some stored meshes back out, so that lists leave them out.
template <class T>
void hold_some(Generator& g, page_assets::StoredAsset<T>& mesh, engine::Assets<T>& store) {
    // Holds back about one stored mesh in five. A mesh that is not stored short-circuits the test
    // and uses up no random number.
    if (mesh.is_stored() && g.below(5) == 0) page_assets::remove_stored_asset(mesh, store);
}

TEST(DrawListPropertyTest, PageListsDrawExactlyTheVisibleRunsOfStoredMeshesInCommandOrder) {
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        PostUpdateApp app;
        Generator g{std::mt19937(seed)};
        Document& doc = app.doc();
        doc.layers.resize(LAYERS);
        doc.annotation_visibility.assign(ANNOTATIONS, true);
        doc.page_art.push_back(g.page());
        // The first frame stores the meshes, which hold_some needs: it passes over meshes that are
        // not stored yet.
        app.frame();

        PageArt& art = doc.page_art[0];
        auto& colors = app.store<ColorMesh>();
        auto& images = app.store<ImageMesh>();
        for (auto& p : art.solids) hold_some(g, p.mesh, colors);
        for (auto& p : art.images) hold_some(g, p.mesh, images);
        for (auto& m : art.transparent.line_meshes) hold_some(g, m, colors);
        for (auto& m : art.transparent.glyph_meshes) hold_some(g, m, images);
        for (std::uint64_t l = 0; l < LAYERS; ++l) doc.layers[l].visible = g.below(3) != 0;
        for (std::uint64_t a = 0; a < ANNOTATIONS; ++a) doc.annotation_visibility[a] = g.below(3) != 0;
        // Set after the meshes are taken out and the visibility is drawn, so the next frame builds
        // the lists from the same state that the oracles read afterwards.
        doc.draw_lists_dirty = true;
        app.frame();

        std::vector<Expected> opaque;
        for (const auto& rend : app.opaque().rends) opaque.push_back(actual_draw(app.opaque(), rend));
        expect_same(opaque, oracle_opaque(doc, art), seed, "opaque");
        std::vector<Expected> transparent;
        for (const auto& entry : app.transparent().rends) {
            if (const auto* draw = std::get_if<tr::Element>(&entry)) {
                transparent.push_back(actual_draw(app.transparent(), *draw));
            } else {
                const bool begin = std::holds_alternative<tr::BeginGroup>(entry);
                transparent.push_back({begin ? Expected::Kind::Begin : Expected::Kind::End, {}, {}, {}});
            }
        }
        expect_same(transparent, oracle_transparent(doc, art.transparent), seed, "transparent");
        // Stops at the first failing seed, whose number is in the messages, instead of repeating
        // similar failures for the later ones.
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace qx::core::document
