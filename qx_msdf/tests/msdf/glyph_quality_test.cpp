// Glyph fields of real fonts against FreeType's anti-aliased rendering of the same outlines.
//
// Each glyph's field (G = 32) is drawn at several display sizes by the glyph shader's coverage
// computed on the CPU and compared pixel by pixel with FreeType. Besides the error figures,
// nothing may show a hole or a spike: the field's inside/outside must follow the outline's
// non-zero fill at texel centres and between them, and so must the drawn coverage wherever
// FreeType's pixels are wholly empty or wholly covered around a pixel.

#include "field_checks.hpp"
#include "font_outlines.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qx::msdf::testing {
namespace {

constexpr std::uint32_t GLYPH_SIZE = 32;
constexpr int DISPLAY_SIZES[] = {8, 16, 48, 200};
// The shader draws the edge where the field holds 0.5, which the distance range (1 texel
// outside to 0.2 inside) puts 0.4 texel outside the outline.
constexpr double DRAWN_EDGE_OFFSET = 0.4;
// Bounds of the fidelity error (the GROWN_OUTLINE comparison) per display size: the mean over
// a font's glyphs and the worst glyph. Measured: at most 0.08, 0.08, 0.05, 0.05 mean.
constexpr double FIDELITY_MEAN_BOUND[] = {0.11, 0.11, 0.07, 0.07};
constexpr double FIDELITY_WORST_BOUND[] = {0.16, 0.16, 0.12, 0.15};

struct Errors {
    double mean_error = 0.0;  // mean |coverage difference| over pixels inked by either
    int spikes = 0;           // drawn where FreeType's neighbourhood is empty
    int holes = 0;            // not drawn where FreeType's neighbourhood is full
};

// Counts of pixels with a property in a rectangle, from a summed-area table.
class AreaCount {
public:
    AreaCount(int w, int h, auto&& predicate) : w_(w), h_(h), sums_((w + 1) * (h + 1), 0) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                sums_[(y + 1) * (w + 1) + x + 1] = (predicate(x, y) ? 1 : 0) + sums_[y * (w + 1) + x + 1] +
                                                   sums_[(y + 1) * (w + 1) + x] - sums_[y * (w + 1) + x];
    }
    // Whether every pixel within radius r of (x, y) (clamped to the area) has the property;
    // pixels outside the area count as having it when outside_has is set.
    bool all(int x, int y, int r, bool outside_has) const {
        int x0 = std::max(x - r, 0), y0 = std::max(y - r, 0);
        int x1 = std::min(x + r + 1, w_), y1 = std::min(y + r + 1, h_);
        int inside = (x1 - x0) * (y1 - y0);
        int total = (2 * r + 1) * (2 * r + 1);
        if (!outside_has && inside != total) return false;
        int n = sums_[y1 * (w_ + 1) + x1] - sums_[y0 * (w_ + 1) + x1] - sums_[y1 * (w_ + 1) + x0] +
                sums_[y0 * (w_ + 1) + x0];
        return n == inside;
    }

private:
    int w_, h_;
    std::vector<int> sums_;
};

// PLAIN_OUTLINE: the glyph as the program draws it (uv 0..1 across the quad) against the
// outline as FreeType draws it. GROWN_OUTLINE: the field's own fidelity: the same image
// against the outline grown by the offset at which the shader draws the edge.
enum class Reference { PLAIN_OUTLINE, GROWN_OUTLINE };

Errors compare_with_freetype(FT_Face face, char32_t character, int size, const MsdfLayout& layout,
                             const FieldImage& image, Reference reference_kind) {
    Errors errors;
    if (FT_Set_Pixel_Sizes(face, 0, size) != 0 ||
        FT_Load_Char(face, character, FT_LOAD_NO_HINTING) != 0) {
        ADD_FAILURE() << "FreeType cannot render the glyph";
        return errors;
    }
    if (reference_kind == Reference::GROWN_OUTLINE) {
        // FreeType grows an outline to the right and up; centre the growth.
        FT_Pos grow = FT_Pos(std::lround(2.0 * DRAWN_EDGE_OFFSET * 64.0 * size / layout.scale));
        FT_Outline_EmboldenXY(&face->glyph->outline, grow, grow);
        FT_Outline_Translate(&face->glyph->outline, -grow / 2, -grow / 2);
    }
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        ADD_FAILURE() << "FreeType cannot render the glyph";
        return errors;
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    int left = face->glyph->bitmap_left, top = face->glyph->bitmap_top;
    auto reference = [&](int px, int py) -> double {  // py counts up from the baseline
        int column = px - left, row = top - 1 - py;
        if (column < 0 || row < 0 || column >= int(bitmap.width) || row >= int(bitmap.rows)) return 0.0;
        return bitmap.buffer[row * bitmap.pitch + column] / 255.0;
    };
    const auto& q = layout.quad;
    int x0 = int(std::floor(std::min<double>(left, q[0] * size))) - 1;
    int y0 = int(std::floor(std::min<double>(top - int(bitmap.rows), q[1] * size))) - 1;
    int x1 = int(std::ceil(std::max<double>(left + int(bitmap.width), q[2] * size))) + 1;
    int y1 = int(std::ceil(std::max<double>(top, q[3] * size))) + 1;
    int w = x1 - x0, h = y1 - y0;

    double quad_w = q[2] - q[0], quad_h = q[3] - q[1];
    double step_u = 1.0 / (size * quad_w), step_v = 1.0 / (size * quad_h);
    std::vector<double> drawn(w * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double gx = (x0 + x + 0.5) / size, gy = (y0 + y + 0.5) / size;
            drawn[y * w + x] =
                shader_coverage(image, (gx - q[0]) / quad_w, (gy - q[1]) / quad_h, step_u, step_v);
        }
    }
    AreaCount empty(w, h, [&](int x, int y) { return reference(x0 + x, y0 + y) == 0.0; });
    AreaCount full(w, h, [&](int x, int y) { return reference(x0 + x, y0 + y) == 1.0; });
    // Away from the outline by more than the field's reach: a texel and a half, and a pixel.
    int reach = int(std::ceil(1.5 * size / layout.scale)) + 1;
    double error_sum = 0.0;
    int inked = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double ours = drawn[y * w + x], theirs = reference(x0 + x, y0 + y);
            if (ours > 0.0 || theirs > 0.0) {
                error_sum += std::fabs(ours - theirs);
                ++inked;
            }
            if (ours >= 0.5 && empty.all(x, y, reach, true)) ++errors.spikes;
            if (ours < 0.5 && full.all(x, y, reach, false)) ++errors.holes;
        }
    }
    errors.mean_error = inked ? error_sum / inked : 0.0;
    return errors;
}

// Per-glyph errors of one display size: their sum over the glyphs and the worst glyph.
struct SizeSummary {
    double sum = 0.0;
    int glyphs = 0;
    double worst = 0.0;
    std::string worst_glyph;

    void add(double error, const std::string& glyph) {
        sum += error;
        ++glyphs;
        if (error >= worst) {
            worst = error;
            worst_glyph = glyph;
        }
    }
    double mean() const { return sum / std::max(glyphs, 1); }
};

class GlyphQuality : public ::testing::TestWithParam<GlyphSet> {};

TEST_P(GlyphQuality, FieldsMatchFreeTypeWithoutHolesOrSpikes) {
    const GlyphSet& set = GetParam();
    FontFace font(set.path);
    ASSERT_NE(font.face, nullptr) << set.path;
    constexpr std::size_t SIZES = std::size(DISPLAY_SIZES);
    std::vector<SizeSummary> drawn(SIZES), fidelity(SIZES);
    for (char32_t character : set.characters) {
        std::string name = fmt::format("U+{:04X}", std::uint32_t(character));
        ShapeBuilder builder;
        ASSERT_TRUE(walk_glyph(font.face, character, builder)) << name;
        Outline outline(builder.shape);
        Shape shape = std::move(builder.shape);
        prepare_shape(shape);
        std::optional<RenderedField> field = render_field(shape, GLYPH_SIZE);
        ASSERT_TRUE(field) << name;
        const MsdfLayout& layout = field->layout;
        FieldImage image = field->image();

        SignErrors signs = check_signs(outline, layout, image);
        EXPECT_EQ(signs.texel_centres, 0) << set.name << " " << name;
        EXPECT_EQ(signs.between_texels, 0) << set.name << " " << name;
        for (std::size_t i = 0; i < SIZES; ++i) {
            Errors plain = compare_with_freetype(font.face, character, DISPLAY_SIZES[i], layout,
                                                 image, Reference::PLAIN_OUTLINE);
            EXPECT_EQ(plain.spikes, 0) << set.name << " " << name << " at " << DISPLAY_SIZES[i];
            EXPECT_EQ(plain.holes, 0) << set.name << " " << name << " at " << DISPLAY_SIZES[i];
            drawn[i].add(plain.mean_error, name);
            Errors grown = compare_with_freetype(font.face, character, DISPLAY_SIZES[i], layout,
                                                 image, Reference::GROWN_OUTLINE);
            fidelity[i].add(grown.mean_error, name);
        }
    }
    for (std::size_t i = 0; i < SIZES; ++i) {
        fmt::print("{} at {} px over {} glyphs: as drawn mean {:.4f}, worst {:.4f} ({}); "
                   "field fidelity mean {:.4f}, worst {:.4f} ({})\n",
                   set.name, DISPLAY_SIZES[i], drawn[i].glyphs, drawn[i].mean(), drawn[i].worst,
                   drawn[i].worst_glyph, fidelity[i].mean(), fidelity[i].worst, fidelity[i].worst_glyph);
        EXPECT_LT(fidelity[i].mean(), FIDELITY_MEAN_BOUND[i]) << set.name << " at " << DISPLAY_SIZES[i];
        EXPECT_LT(fidelity[i].worst, FIDELITY_WORST_BOUND[i])
            << set.name << " at " << DISPLAY_SIZES[i] << ": " << fidelity[i].worst_glyph;
    }
}

TEST(GlyphFields, SpaceHasNoField) {
    FontFace font(DEJAVU_SANS);
    ASSERT_NE(font.face, nullptr);
    ShapeBuilder builder;
    ASSERT_TRUE(walk_glyph(font.face, U' ', builder));
    EXPECT_FALSE(build_glyph_msdf(std::move(builder.shape), GLYPH_SIZE));
}

// Sampi of DejaVu Sans Bold has a cusp where a curve leaves a vertex straight back along the
// line that came in: beyond the tip both edges are equally near and equally square, so only the
// fill tells the side.
TEST(GlyphFields, CuspsKeepTheirSide) {
    FontFace font("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    ASSERT_NE(font.face, nullptr);
    ShapeBuilder builder;
    ASSERT_TRUE(walk_glyph(font.face, U'\u03E0', builder));
    Outline outline(builder.shape);
    Shape shape = std::move(builder.shape);
    prepare_shape(shape);
    std::optional<RenderedField> field = render_field(shape, GLYPH_SIZE);
    ASSERT_TRUE(field);
    SignErrors signs = check_signs(outline, field->layout, field->image());
    EXPECT_EQ(signs.texel_centres, 0);
    EXPECT_EQ(signs.between_texels, 0);
}

// A glyph drawn twice, in place and moved, is merged into one outline before generation and its
// field follows the fill of both copies.
TEST(OverlappingGlyphs, AreMergedBeforeGeneration) {
    struct Case {
        const char* path;
        char32_t character;
    };
    const Case cases[] = {{DEJAVU_SANS, U'O'}, {DEJAVU_SANS, U'8'}, {DEJAVU_SANS, U'&'},
                          {DEJAVU_SERIF, U'@'}, {DEJAVU_SERIF, U'g'}, {NOTO_SANS_CJK, U'永'}};
    for (const Case& c : cases) {
        FontFace font(c.path);
        ASSERT_NE(font.face, nullptr);
        std::string name = fmt::format("U+{:04X}", std::uint32_t(c.character));
        ShapeBuilder once;
        ASSERT_TRUE(walk_glyph(font.face, c.character, once));
        Shape single = once.shape;
        prepare_shape(single);
        for (Vector2 shift : {Vector2{0.0, 0.0}, Vector2{0.03, 0.02}}) {
            ShapeBuilder twice;
            walk_glyph(font.face, c.character, twice);
            walk_glyph(font.face, c.character, twice, shift);
            Outline outline(twice.shape);
            Shape shape = std::move(twice.shape);
            prepare_shape(shape);
            if (shift == Vector2{}) {
                EXPECT_EQ(shape.contours.size(), single.contours.size()) << name;
            }
            std::optional<RenderedField> field = render_field(shape, GLYPH_SIZE);
            ASSERT_TRUE(field);
            SignErrors signs = check_signs(outline, field->layout, field->image());
            EXPECT_EQ(signs.texel_centres, 0) << name << " moved by " << shift.x;
            EXPECT_EQ(signs.between_texels, 0) << name << " moved by " << shift.x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DebianFonts, GlyphQuality, ::testing::ValuesIn(reference_glyph_sets()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::erase(name, ' ');
                             return name;
                         });

}  // namespace
}  // namespace qx::msdf::testing
