// Oracle: a double-precision reference compositor (PDF transparency groups: all 16 blend modes on
// unpremultiplied colours, isolated and knockout groups, group alpha, backdrop removal) draws
// random streams of overlapping rectangles in nested groups twice: as recorded, and as the pass
// leaves them (opaque items first with their draw order as depth, then the kept bins and groups
// with their final colours and blend modes, which their vertex bytes must carry). Both pictures
// agree within 1/255 at every pixel centre of a 10 × 10 page.

#include "blend_reference.hpp"
#include "transparent_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>

namespace qx::core::page_assets {
namespace {

using namespace testing;
using Rgb = std::array<double, 3>;

using core::testing::blend_reference::blend;
using core::testing::blend_reference::unite;

// ---- Group compositing at one sample point ----

struct Element {
    bool group = false;
    std::array<float, 4> box{};
    Rgb color{};
    double alpha = 1;
    int mode = 0;
    bool isolated = false;
    bool knockout = false;
    std::int64_t order = 0;  // an item's draw order, its depth against opaque items
    std::vector<Element> children;
};

struct Pixel {
    Rgb c;
    double a;
};

struct Source {
    bool covered = false;
    Rgb c{};
    double a = 0;
    int mode = 0;
};

Source evaluate(const Element& e, double x, double y, const Pixel& backdrop, std::int64_t depth);

// Composites the children over the group's initial backdrop; returns the result colour, the
// group alpha αg and whether anything covered the point.
struct GroupResult {
    Rgb c;
    double ag;
    bool covered;
};

GroupResult run_group(const std::vector<Element>& children, bool knockout, const Pixel& initial, double x, double y,
                      std::int64_t depth) {
    Rgb c = initial.c;
    double a = initial.a;
    double ag = 0;
    bool covered = false;
    for (const Element& e : children) {
        const Pixel backdrop = knockout ? initial : Pixel{c, a};
        const Source s = evaluate(e, x, y, backdrop, depth);
        if (!s.covered) continue;
        covered = true;
        const Rgb mixed = blend(s.mode, backdrop.c, s.c);
        if (knockout) {
            ag = s.a;
            const double an = unite(initial.a, ag);
            if (an > 0) {
                for (int k = 0; k < 3; ++k) {
                    c[k] = ((1 - s.a) * initial.a * initial.c[k] +
                            s.a * ((1 - initial.a) * s.c[k] + initial.a * mixed[k])) / an;
                }
            }
            a = an;
        } else {
            ag = unite(ag, s.a);
            const double an = unite(initial.a, ag);
            if (an > 0) {
                const double f = s.a / an;
                for (int k = 0; k < 3; ++k) c[k] = (1 - f) * c[k] + f * ((1 - a) * s.c[k] + a * mixed[k]);
            }
            a = an;
        }
    }
    return {c, ag, covered};
}

// Items whose order is not above `depth` lie under an opaque item at the point: the depth test
// hides them.
Source evaluate(const Element& e, double x, double y, const Pixel& backdrop, std::int64_t depth) {
    if (!e.group) {
        const bool inside = e.box[0] < x && x < e.box[2] && e.box[1] < y && y < e.box[3];
        return {inside && e.alpha > 0 && e.order > depth, e.color, e.alpha, e.mode};
    }
    const Pixel initial = e.isolated ? Pixel{{0, 0, 0}, 0} : backdrop;
    const GroupResult r = run_group(e.children, e.knockout, initial, x, y, depth);
    if (!r.covered || r.ag <= 0) return {};
    Rgb c = r.c;
    if (!e.isolated) {
        for (int k = 0; k < 3; ++k) c[k] = r.c[k] + (r.c[k] - initial.c[k]) * (initial.a / r.ag - initial.a);
    }
    return {true, c, e.alpha * r.ag, e.mode};
}

Rgb composite_page(const std::vector<Element>& page, const Pixel& backdrop, double x, double y, std::int64_t depth) {
    return run_group(page, false, backdrop, x, y, depth).c;
}

// ---- Random streams ----

struct Stream {
    std::vector<RawTransparentItem> items;
    std::vector<Element> recorded;
    std::vector<std::uint32_t> tints;  // an Image item's vertex colour (its texels are white), by item
};

void grow(std::mt19937& rng, Stream& s, std::vector<Element>& into, int depth) {
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int count = 1 + pick(4);
    constexpr std::array<float, 5> ITEM_ALPHA{1.0f, 1.0f, 0.5f, 0.25f, 0.75f};
    constexpr std::array<float, 4> GROUP_ALPHA{1.0f, 1.0f, 0.5f, 0.8f};
    for (int n = 0; n < count; ++n) {
        if (depth < 3 && pick(4) == 0) {
            Element g;
            g.group = true;
            g.alpha = GROUP_ALPHA[static_cast<std::size_t>(pick(4))];
            g.mode = pick(2) == 0 ? 0 : pick(16);
            g.isolated = pick(3) == 0;
            g.knockout = pick(3) == 0;
            s.items.push_back(begin(static_cast<float>(g.alpha), static_cast<std::uint8_t>(g.mode), g.isolated,
                                    g.knockout));
            grow(rng, s, g.children, depth + 1);
            s.items.push_back(end());
            into.push_back(std::move(g));
            continue;
        }
        Element e;
        e.order = static_cast<std::int64_t>(s.items.size());
        const float x0 = static_cast<float>(pick(6));
        const float y0 = static_cast<float>(pick(6));
        e.box = {x0, y0, x0 + 1 + static_cast<float>(pick(4)), y0 + 1 + static_cast<float>(pick(4))};
        std::array<std::uint8_t, 3> bytes{};
        for (std::size_t k = 0; k < 3; ++k) {
            bytes[k] = static_cast<std::uint8_t>(rng() % 256);
            e.color[k] = bytes[k] / 255.0;
        }
        const float alpha = ITEM_ALPHA[static_cast<std::size_t>(pick(5))];
        e.alpha = alpha;
        const std::uint32_t opaque_color = gpu_assets::pack_color(bytes[0], bytes[1], bytes[2], 255);
        const tessellation::Rgba rgba{bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, alpha};
        const tessellation::Bounds b{e.box[0], e.box[1], e.box[2], e.box[3]};
        s.tints.resize(s.items.size() + 1);
        const int kind = pick(5);
        if (kind == 0) {
            tessellation::GlyphItem glyph;
            for (const auto& v : quad_geometry(b, opaque_color).vertices) {
                glyph.vertices.push_back({v.x, v.y, 0, opaque_color, 0, 0, 0});
            }
            glyph.indices = {0, 1, 2, 0, 2, 3};
            s.items.push_back({0, t::Glyph{b, rgba, std::move(glyph)}, 0});
        } else if (kind == 1) {
            // A translucent image is always flagged transparent; an opaque one sometimes.
            RawTransparentItem item = image(b, alpha, alpha < 1.0f || pick(2) == 0, opaque_color);
            s.tints.back() = opaque_color;
            s.items.push_back(std::move(item));
        } else {
            s.items.push_back({0, t::Solid{b, rgba, quad_geometry(b, opaque_color)}, 0});
        }
        into.push_back(e);
    }
}

// The element an item of the pass's output stands for: its box, the colour, alpha and blend mode
// its record holds after the pass. Its vertices carry the same, premultiplied, to the nearest byte
// (whose rounding a steep blend mode may magnify beyond 1/255, so the picture is drawn from the
// record).
template <class Vertex>
Element drawn(const std::array<float, 4>& box, const tessellation::Rgba& color, std::uint8_t mode,
              const Vertex& v) {
    Element e;
    e.box = box;
    e.alpha = color[3];
    e.mode = mode;
    for (std::size_t k = 0; k < 3; ++k) e.color[k] = color[k];
    const std::array<double, 4> premultiplied{color[0] * e.alpha, color[1] * e.alpha, color[2] * e.alpha, e.alpha};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(static_cast<double>((v.color >> (8 * k)) & 0xFF), premultiplied[k] * 255, 0.5 + 1e-3);
    }
    EXPECT_EQ(v.blend_mode_z >> gpu_assets::BLEND_MODE_SHIFT, mode);
    return e;
}

// An Image item: its tint and alpha from the record; its vertices carry the tint times the alpha
// (to the byte) once baked, else the tint unchanged.
Element drawn_image(const t::Image& p, std::uint8_t mode, std::uint32_t tint) {
    Element e;
    e.box = p.bounds;
    e.alpha = p.alpha;
    e.mode = mode;
    for (std::size_t k = 0; k < 3; ++k) e.color[k] = ((tint >> (8 * k)) & 0xFF) / 255.0;
    const bool baked = p.alpha < 1.0f || mode != 0;
    const std::uint32_t color = p.item.vertices.at(0).color;
    for (std::size_t k = 0; k < 4; ++k) {
        const double byte = (tint >> (8 * k)) & 0xFF;
        EXPECT_NEAR(static_cast<double>((color >> (8 * k)) & 0xFF), baked ? byte * e.alpha : byte, 1.0);
    }
    EXPECT_EQ(p.item.vertices.at(0).blend_mode_z >> gpu_assets::BLEND_MODE_SHIFT, mode);
    return e;
}

struct Output {
    const TransparentMergeResult& result;
    std::vector<RawTransparentItem>& items;
    const std::vector<std::uint32_t>& tints;

    std::vector<Element> elements(const capture::GeometryMerger& merger) const {
        std::vector<Element> out;
        for (const capture::GeometryBin& bin : merger.bins()) {
            if (const auto* g = std::get_if<capture::GroupBin>(&bin)) {
                const capture::GroupWord word = capture::unpack_group_word(std::get<t::BeginGroup>(items[g->begin_group_item].payload).group);
                Element e;
                e.group = true;
                e.alpha = word.alpha;
                e.mode = word.blend_mode;
                e.isolated = word.isolated;
                e.knockout = word.knockout;
                e.children = elements(result.groups.at(g->group_index).merger);
                out.push_back(std::move(e));
                continue;
            }
            std::visit(
                [&]<class B>(const B& b) {
                    if constexpr (requires { b.entries; }) {
                        for (const auto& entry : b.entries) out.push_back(item(entry.item_index));
                    }
                },
                bin);
        }
        return out;
    }

    Element item(std::uint64_t i) const {
        return std::visit(
            [mode = items[i].blend_mode, tint = tints.at(i)]<class P>(const P& p) -> Element {
                Element e;
                if constexpr (std::is_same_v<P, t::Solid>) {
                    e = drawn(p.bounds, p.color, mode, p.geometry.vertices.at(0));
                    e.order = p.geometry.order;
                } else if constexpr (std::is_same_v<P, t::Image>) {
                    e = drawn_image(p, mode, tint);
                    e.order = p.item.order;
                } else if constexpr (std::is_same_v<P, t::Glyph>) {
                    e = drawn(p.bounds, p.color, mode, p.item.vertices.at(0));
                    e.order = p.item.order;
                }
                return e;
            },
            items[i].payload);
    }
};

TEST(TransparentCompositorOracle, ThePassKeepsThePictureOfRandomGroupedStreams) {
    constexpr std::uint64_t UNLIMITED = 1000;
    int compared = 0;
    int limited = 0;
    for (std::uint32_t seed = 0; seed < 3000; ++seed) {
        std::mt19937 rng(seed);
        Stream s;
        grow(rng, s, s.recorded, 0);
        // Order keys: the stream index, also the depth of a demoted item.
        for (std::size_t i = 0; i < s.items.size(); ++i) {
            std::visit([&](auto& p) {
                if constexpr (requires { p.geometry; }) p.geometry.order = static_cast<std::uint32_t>(i);
                else if constexpr (requires { p.item; }) p.item.order = static_cast<std::uint32_t>(i);
            }, s.items[i].payload);
        }
        // Once without a limit that could demote anything, once with a small one.
        std::size_t unlimited_demoted = 0;
        for (const std::uint64_t limit : {UNLIMITED, std::uint64_t{1 + rng() % 8}}) {
            PassPage page;
            page.items = s.items;
            const auto result = page.run(limit);
            if (limit == UNLIMITED) {
                unlimited_demoted = page.demoted();
            } else if (page.demoted() != unlimited_demoted) {
                continue;  // the limit demoted something: the picture may change
            }
            std::vector<Element> output;
            if (result) output = Output{*result, page.items, s.tints}.elements(result->root);
            // Opaque items, each with its stream index as depth; transparent items below the topmost
            // opaque one at a point are hidden by the depth test.
            struct Opaque {
                std::array<float, 4> box;
                Rgb color;
                std::uint32_t order;
            };
            std::vector<Opaque> opaque;
            const auto add_opaque = [&](const auto& list) {
                for (const auto& o : list) {
                    const float x0 = std::min({o.vertices[0].x, o.vertices[2].x});
                    const float y0 = std::min({o.vertices[0].y, o.vertices[2].y});
                    const float x1 = std::max({o.vertices[0].x, o.vertices[2].x});
                    const float y1 = std::max({o.vertices[0].y, o.vertices[2].y});
                    Rgb c{};
                    for (int k = 0; k < 3; ++k) c[static_cast<std::size_t>(k)] = ((o.vertices[0].color >> (8 * k)) & 0xFF) / 255.0;
                    opaque.push_back({{x0, y0, x1, y1}, c, o.order});
                }
            };
            add_opaque(page.solid);
            add_opaque(page.glyphs);
            add_opaque(page.images);
            for (int py = 0; py < 10; ++py) {
                for (int px = 0; px < 10; ++px) {
                    const double x = px + 0.5;
                    const double y = py + 0.5;
                    const Rgb want = composite_page(s.recorded, {{1, 1, 1}, 1}, x, y, -1);
                    Pixel base{{1, 1, 1}, 1};
                    std::int64_t depth = -1;
                    for (const Opaque& o : opaque) {
                        if (o.box[0] < x && x < o.box[2] && o.box[1] < y && y < o.box[3] && o.order > depth) {
                            depth = o.order;
                            base.c = o.color;
                        }
                    }
                    const Rgb got = composite_page(output, base, x, y, depth);
                    for (std::size_t k = 0; k < 3; ++k) {
                        ASSERT_NEAR(got[k], want[k], 1.0 / 255) << "seed " << seed << " at " << px << ", " << py;
                    }
                    ++compared;
                }
            }
            limited += limit != UNLIMITED;
        }
    }
    EXPECT_GT(compared, 0);
    EXPECT_GT(limited, 300) << "streams compared under a small limit that demoted nothing";
}

}  // namespace
}  // namespace qx::core::page_assets
