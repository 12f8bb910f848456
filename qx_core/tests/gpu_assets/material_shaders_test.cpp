// The material shaders drawn offscreen on the test GPU (validation on) at 1 and 4 samples, against
// CPU ports of the vertex transform, the mask sampling with its per-level rules and the MSDF
// opacity. Masks are packed by the page assets' mask writer at every bit depth.

#include "material_draw.hpp"
#include "page_assets/mask_block.hpp"
#include "page_assets/mask_format.hpp"
#include "render_world_app.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>

namespace qx::core::gpu_assets {
namespace {

using render_testing::MaterialDraw;
using render_testing::Pixel;
using render_testing::rectangle;
using render_testing::TARGET_SIDE;

constexpr std::uint32_t SAMPLE_COUNTS[] = {1, 4};
constexpr float SIDE = float(TARGET_SIDE);

void add_opaque_material_plugins(engine::App& app) {
    app.add_plugins(VitrelMaterialPlugin<VitrelVertexColorMaterial>{})
        .add_plugins(VitrelMaterialPlugin<VitrelImageMaterial>{})
        .add_plugins(VitrelMaterialPlugin<VitrelMsdfMaterial>{})
        .add_plugins(VitrelMaterialPlugin<VitrelHighlightMaterial>{});
}

// ---- CPU ports ---------------------------------------------------------------------------------

// z of an order word: its low 24 bits × 2^-24, exact in a float.
float depth_of(std::uint32_t order_word) { return float(order_word & 0xFFFFFFu) * 0x1p-24f; }

struct Vec2 {
    float x, y;
};

// Reads a mask from eight header words at index: level count, width, height, a word with the bit
// depth in its low byte and the transposed flag at 0x100, then x and y scale and x and y offset as
// floats. The packed texels of the levels follow. The span is a view, so the buffer has to outlive
// the port.
struct MaskPort {
    std::span<const std::uint32_t> buffer;
    std::uint32_t index;

    struct Level {
        // bits and max_value are separate because a reduced level may not use its full range:
        // level 1 of a 1-bit mask has 4-bit texels with maximum 4, so a stored 4 means full
        // coverage, not 4 / 15.
        std::uint32_t w, h, bits, max_value;
        std::uint64_t offset;
    };
    Level level(std::uint32_t n) const {
        const std::uint32_t width = buffer[index + 1], height = buffer[index + 2], base = buffer[index + 3] & 0xFF;
        return {page_assets::mask_level_side(width, n), page_assets::mask_level_side(height, n),
                page_assets::mask_level_bits(base, n), page_assets::mask_level_max_value(base, n),
                page_assets::mask_level_offset_bits(width, height, base, n)};
    }
    // Level 0 of an 8-wide 4-bit mask at x = 3, y = 1: bit = (8 + 3) × 4 = 44, so the texel is in
    // word 1 after the header, shifted by 12 and masked with 15. One word is read, so a texel has
    // to lie within it.
    float texel(const Level& l, std::uint32_t x, std::uint32_t y) const {
        const std::uint64_t bit = l.offset + (std::uint64_t{y} * l.w + x) * l.bits;
        const std::uint32_t word = buffer[index + 8 + (bit >> 5)];
        const std::uint32_t value = (word >> (bit & 31)) & ((1u << l.bits) - 1);
        return float(value) / float(l.max_value);
    }
    // The lower clamp comes before the conversion, as converting a negative float such as -1 to an
    // unsigned integer is undefined. size must be at least 1, or size - 1 would wrap.
    static std::uint32_t clamped(float v, std::uint32_t size) {
        return std::min(std::uint32_t(std::max(v, 0.0f)), size - 1);
    }
    // Texel centres sit at half positions, hence the - 0.5: with w = 8, q.x = 0.5 gives sx = 3.5,
    // so texels 3 and 4 are mixed half and half.
    float bilinear(const Level& l, Vec2 q) const {
        const float sx = q.x * float(l.w) - 0.5f, sy = q.y * float(l.h) - 0.5f;
        const std::uint32_t x0 = clamped(std::floor(sx), l.w), y0 = clamped(std::floor(sy), l.h);
        const std::uint32_t x1 = std::min(x0 + 1, l.w - 1), y1 = std::min(y0 + 1, l.h - 1);
        const float fx = sx - std::floor(sx), fy = sy - std::floor(sy);
        const auto mix = [](float a, float b, float t) { return a + (b - a) * t; };
        return mix(mix(texel(l, x0, y0), texel(l, x1, y0), fx), mix(texel(l, x0, y1), texel(l, x1, y1), fx), fy);
    }
    // The coverage at uv, with the screen derivatives of uv.
    float sample(Vec2 uv, Vec2 uv_dx, Vec2 uv_dy) const {
        // Comes first because NO_MASK_INDEX is a marker and not a position; there is no header to
        // read behind it.
        if (index == NO_MASK_INDEX) return 1.0f;
        const std::uint32_t mips = buffer[index], width = buffer[index + 1], height = buffer[index + 2];
        const bool transposed = (buffer[index + 3] & 0x100) != 0;
        const auto f = [&](std::uint32_t i) { return std::bit_cast<float>(buffer[index + i]); };
        // Scale and offset apply before the transposed swap, so they act on the axes of uv, while
        // width and height act on the mask's. The derivatives take the scale but not the offset,
        // which is constant across the screen, and are swapped together with q so that they stay
        // on the mask's axes.
        Vec2 q{uv.x * f(4) + f(6), uv.y * f(5) + f(7)};
        Vec2 qx{uv_dx.x * f(4), uv_dx.y * f(5)}, qy{uv_dy.x * f(4), uv_dy.y * f(5)};
        if (transposed) {
            std::swap(q.x, q.y);
            std::swap(qx.x, qx.y);
            std::swap(qy.x, qy.y);
        }
        const float dxx = qx.x * width, dxy = qx.y * height, dyx = qy.x * width, dyy = qy.y * height;
        // The derivatives are in level 0 texels per pixel, and the level is log2 of the longer
        // one; halving the log of the squared length saves the root. A 128-wide mask over 64
        // pixels moves 2 texels per pixel: 0.5 × log2(4) = level 1. Magnified masks give a
        // negative value, and zero derivatives minus infinity; both become 0.
        const float level = std::max(0.0f, 0.5f * std::log2(std::max(dxx * dxx + dxy * dxy, dyx * dyx + dyy * dyy)));
        // At or above full size the nearest texel is taken without filtering. A mask that is
        // minified but has a single level does not come here; it reads level 0 through bilinear.
        if (level == 0.0f) {
            const Level l = this->level(0);
            return texel(l, clamped(std::floor(q.x * width), width), clamped(std::floor(q.y * height), height));
        }
        // Both levels are held to the last one. With 2 levels, level 2.5 gives floor 2 and ceil 3,
        // both cut to 1, so one level is read. A whole level such as 1.0 has floor equal to ceil
        // and also reads one.
        const std::uint32_t lo = std::min(std::uint32_t(std::floor(level)), mips - 1);
        const std::uint32_t hi = std::min(std::uint32_t(std::ceil(level)), mips - 1);
        const float low = bilinear(this->level(lo), q);
        if (lo >= hi) return low;
        const float high = bilinear(this->level(hi), q);
        return low + (high - low) * (level - std::floor(level));
    }
};

// ---- fixture -----------------------------------------------------------------------------------

class MaterialShaders : public ::testing::Test {
protected:
    render_testing::RenderWorldApp render{add_opaque_material_plugins};
    // Must follow render: members are made in the order of declaration and destroyed in reverse,
    // and draw is built from render's device and resources.
    MaterialDraw draw{render.device, render.app.world().resource<render::RenderPipelineCache>().cache->composer(),
                      render.app.world().resource<VitrelShaders>()};
    void TearDown() override { render.validation.check(); }

    // M must be one of the four kinds added above, as the resource comes with its plugin. The
    // optional is empty for the vertex colour kind, whose pipelines are given std::nullopt, so
    // dereference it just for kinds that have entries.
    template <class M>
    const std::optional<gpu::BindGroupLayout>& layout() {
        return render.app.world().resource<VitrelMaterialLayout<M>>().layout;
    }
    gpu::Texture texture(std::uint32_t w, std::uint32_t h, const std::function<Pixel(std::uint32_t, std::uint32_t)>& texel) {
        std::vector<Pixel> texels;
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) texels.push_back(texel(x, y));
        }
        const auto made = render.device.create_texture(
            {.label = "test texture", .size = {w, h, 1}, .usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst});
        render.device.queue().write_texture({.texture = made}, std::as_bytes(std::span(texels)),
                                            {.bytes_per_row = w * 4, .rows_per_image = h}, {w, h, 1});
        return made;
    }
    gpu::Sampler sampler(gpu::FilterMode filter) {
        return render.device.create_sampler(
            {.label = "test sampler", .mag_filter = filter, .min_filter = filter, .mipmap_filter = gpu::FilterMode::Nearest});
    }
};

ColorVertex color_vertex(float x, float y, std::uint32_t order_word, std::uint32_t color) {
    return {x, y, order_word, color};
}

// ---- vertex colour: transform, depth and order ---------------------------------------------------

TEST_F(MaterialShaders, OrderWordsGiveExactDepthsAndTheLaterOrderCoversTheEarlier) {
    for (const std::uint32_t samples : SAMPLE_COUNTS) {
        SCOPED_TRACE(samples);
        const auto pipeline = draw.pipeline<VitrelVertexColorMaterial>(std::nullopt, samples);
        const auto quad = [&](float x0, float x1, std::uint32_t order_word, std::uint32_t color) {
            return MaterialDraw::Draw{pipeline, std::nullopt,
                                      rectangle<ColorVertex>(x0, 0, x1, SIDE, [&](float x, float y) {
                                          return color_vertex(x, y, order_word, color);
                                      }),
                                      6};
        };
        // Order 0xFFFFFF drawn first still covers order 1 drawn over it; alpha byte 0 is written as 1.
        const auto pixels = draw.run({.samples = samples}, {quad(0, 40, 0x00FFFFFF, pack_color(0, 255, 0, 0)),
                                                             quad(24, 64, pack_blend_mode_z(1, BlendMode::Luminosity),
                                                                  pack_color(255, 0, 0, 0))});
        // Indices below TARGET_SIDE are columns of the first row: 10 is in the first quad alone,
        // 30 in the overlap from 24 to 40, and 50 in the second alone.
        EXPECT_EQ(pixels[10], (Pixel{0, 255, 0, 255}));
        EXPECT_EQ(pixels[30], (Pixel{0, 255, 0, 255}));
        EXPECT_EQ(pixels[50], (Pixel{255, 0, 0, 255}));

        // A fragment passes greater-equal against exactly its CPU depth and fails one float above;
        // the blend-mode byte changes nothing; white (a NaN as a float) arrives whole.
        const std::uint32_t orders[] = {0, 1, 5, 5u | (0xABu << 24), 0x00FFFFFF, 0xFFFFFFFF};
        for (const std::uint32_t order : orders) {
            const float z = depth_of(order);
            const auto at = draw.run({.clear_depth = z, .samples = samples}, {quad(0, 64, order, 0xFFFFFFFF)});
            EXPECT_EQ(at[0], (Pixel{255, 255, 255, 255})) << std::hex << order;
            if (z == 0.0f) continue;  // the next float up is a denormal, which the depth buffer flushes
            // The depth buffer now starts one float above z, so the fragment fails and the clear
            // colour stays. For order 0xFFFFFF that next float is exactly 1.0, still a valid clear
            // depth.
            const auto above = draw.run({.clear_depth = std::nextafter(z, 1.0f), .samples = samples},
                                        {quad(0, 64, order, 0xFFFFFFFF)});
            EXPECT_EQ(above[0], (Pixel{0, 0, 0, 0})) << std::hex << order;
        }
        EXPECT_EQ(depth_of(0x00FFFFFF), 1.0f - 0x1p-24f);
    }
}

// ---- image: texels, discard and masks ------------------------------------------------------------

struct MaskCase {
    const char* name;
    std::uint32_t bits;  // 0: no mask
    std::uint32_t width, height;
    std::function<std::uint8_t(std::uint32_t, std::uint32_t)> sample;
    bool transposed = false;
    Vec2 scale{1, 1}, offset{0, 0};
};

// A mask buffer with a few words in front, so that the mask index is not 0.
std::vector<std::uint32_t> mask_buffer_of(const MaskCase& c, std::uint32_t& index) {
    // The mask starts at index 5, so a reader that ignored the index would meet these filler words
    // as its header. Without a mask they still give the bind group a buffer that is not empty.
    std::vector<std::uint32_t> buffer(5, 0xDEADBEEF);
    if (c.bits == 0) {
        index = NO_MASK_INDEX;
        return buffer;
    }
    std::vector<std::uint8_t> samples;
    for (std::uint32_t y = 0; y < c.height; ++y) {
        for (std::uint32_t x = 0; x < c.width; ++x) samples.push_back(c.sample(x, y));
    }
    const auto block = page_assets::pack_mask_block(samples, c.width, c.width, c.height, c.bits);
    index = std::uint32_t(buffer.size());
    // These eight words have to keep the order that MaskPort reads. Scale and offset are stored as
    // float bit patterns, not converted to integers.
    buffer.insert(buffer.end(), {page_assets::mask_level_count(c.width, c.height), c.width, c.height,
                                 c.bits | (c.transposed ? page_assets::MASK_TRANSPOSED_BIT : 0u),
                                 std::bit_cast<std::uint32_t>(c.scale.x), std::bit_cast<std::uint32_t>(c.scale.y),
                                 std::bit_cast<std::uint32_t>(c.offset.x), std::bit_cast<std::uint32_t>(c.offset.y)});
    buffer.insert(buffer.end(), block.span().begin(), block.span().end());
    return buffer;
}

// The same x and y give the same byte on each run, and the values are scattered, so reading a
// wrong texel tends to show. Unsigned overflow wraps, and the shift comes after the last
// multiplication, which leaves the product's top byte.
std::uint8_t hashed(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    return std::uint8_t(h * 0x2C1B3C6Du >> 24);
}

TEST_F(MaterialShaders, ImageFragmentsAgreeWithTheCpuPortOfTheMaskSampling) {
    const auto ramp = [](std::uint32_t x, std::uint32_t y) { return std::uint8_t((x * 37 + y * 11) & 0xFF); };
    const auto binary = [](std::uint32_t x, std::uint32_t y) { return hashed(x, y) < 128 ? std::uint8_t(0) : std::uint8_t(255); };
    // The quad is 64 pixels wide, so the mask's width × scale / 64 is the texels per pixel and
    // sets the level: 8 / 64 is magnified, 256 / 64 = 4 is level 2, 64 × 2.9 / 64 = 2.9 is level
    // 1.54, and 2 × 181.019336 / 64 = 5.657 is level 2.5.
    const MaskCase cases[] = {
        {"no mask", 0, 0, 0, nullptr},
        {"1-bit magnified", 1, 8, 8, binary},
        {"2-bit magnified", 2, 8, 8, hashed},
        {"4-bit magnified", 4, 8, 8, ramp},
        {"8-bit magnified", 8, 8, 8, hashed},
        {"8-bit transposed, scaled and offset", 8, 8, 4, ramp, true, {0.75f, 1.5f}, {0.125f, -0.25f}},
        {"1-bit at level 1 (4-bit texels, maximum 4)", 1, 128, 128, binary},
        {"1-bit at level 2", 1, 256, 256, binary},
        {"8-bit between levels 0 and 1", 8, 64, 64, hashed, false, {1.7f, 1.7f}},
        {"2-bit between levels 1 and 2", 2, 64, 64, hashed, false, {2.9f, 2.3f}, {-0.3f, 0.1f}},
        {"4-bit minified far past its last level", 4, 16, 8, ramp, false, {40.0f, 40.0f}},
        {"one level minified: level 0 bilinear", 2, 1, 1, [](auto, auto) { return std::uint8_t(170); }, false, {256, 256}},
        {"two levels at level 2.5: level 1 only", 1, 2, 2, [](std::uint32_t x, std::uint32_t y) {
             return std::uint8_t(x == 0 && y == 0 ? 255 : 0); }, false, {181.019336f, 181.019336f}, {-90.0f, -90.0f}},
    };
    // Texels with alpha 1 and distinct colours, read 1:1 with the nearest filter.
    const auto color = texture(TARGET_SIDE, TARGET_SIDE, [](std::uint32_t x, std::uint32_t y) {
        // Coordinates go up to 63, so × 4 stays within a byte, at most 252, and each pixel has its
        // own colour; a lookup one texel off would differ by 4, more than the tolerance of 1.
        return Pixel{std::uint8_t(x * 4), std::uint8_t(y * 4), 128, 255};
    });
    const auto nearest = sampler(gpu::FilterMode::Nearest);
    // The colour word (k, k, k, k) makes the drawn colour the texel's and the discard threshold
    // 0.03 × 255 / k on the coverage.
    const std::uint8_t alphas[] = {255, 128, 48, 16, 8, 7};
    for (const std::uint32_t samples : SAMPLE_COUNTS) {
        const auto pipeline = draw.pipeline<VitrelImageMaterial>(layout<VitrelImageMaterial>(), samples);
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << samples << " samples");
            std::uint32_t index = 0;
            const auto words = mask_buffer_of(c, index);
            const auto buffer = render.device.create_buffer_init(
                {.label = "test mask", .size = words.size() * 4, .usage = gpu::BufferUsage::Storage},
                std::as_bytes(std::span(words)));
            const auto group = render.device.create_bind_group(
                {.label = "test image", .layout = *layout<VitrelImageMaterial>(),
                 .entries = {{0, color.create_view()}, {1, nearest}, {2, gpu::BufferBinding{buffer}}}});
            const MaskPort port{words, index};
            int compared = 0, mismatched = 0;
            // The thresholds on the coverage are about 0.03, 0.06, 0.16, 0.48, 0.96 and 1.09. The
            // last two bracket full coverage: k = 8 gives alpha 0.0314 and is drawn, k = 7 gives
            // 0.0275 and is discarded even where the mask is full. Both are more than 0.001 from
            // 0.03, so neither is skipped as too near.
            for (const std::uint8_t k : alphas) {
                const auto vertices = rectangle<ImageVertex>(0, 0, SIDE, SIDE, [&](float x, float y) {
                    return ImageVertex{x, y, 7, pack_color(k, k, k, k), x / SIDE, y / SIDE, index};
                });
                const auto pixels = draw.run({.samples = samples}, {{pipeline, group, vertices, 6}});
                for (std::uint32_t y = 0; y < TARGET_SIDE; ++y) {
                    for (std::uint32_t x = 0; x < TARGET_SIDE; ++x) {
                        const float a = port.sample({(x + 0.5f) / SIDE, (y + 0.5f) / SIDE}, {1 / SIDE, 0}, {0, 1 / SIDE});
                        const float alpha = float(k) / 255.0f * a;
                        if (std::abs(alpha - 0.03f) < 0.001f) continue;  // too near the boundary to call
                        ++compared;
                        const Pixel& got = pixels[y * TARGET_SIDE + x];
                        const Pixel expected = alpha > 0.03f ? Pixel{std::uint8_t(x * 4), std::uint8_t(y * 4), 128, 255}
                                                             : Pixel{0, 0, 0, 0};
                        bool same = true;
                        for (int i = 0; i < 4; ++i) same &= std::abs(int(got[i]) - int(expected[i])) <= 1;
                        // The && leaves the counter alone for matching pixels. Each mismatch is
                        // counted, but no more than three per case and sample count are printed.
                        if (!same && mismatched++ < 3) {
                            ADD_FAILURE() << "pixel " << x << "," << y << " k " << int(k) << ": coverage " << a
                                          << ", got " << int(got[0]) << " " << int(got[1]) << " " << int(got[2]) << " "
                                          << int(got[3]);
                        }
                    }
                }
            }
            EXPECT_EQ(mismatched, 0);
            // Keeps the boundary skip from hollowing out the test: six alphas over 4096 pixels
            // make 24576 comparisons, and at least 20480 must remain.
            EXPECT_GE(compared, int(TARGET_SIDE * TARGET_SIDE * 5));
        }
    }
}

// ---- MSDF: discard boundary and the opacity curve -----------------------------------------------

TEST_F(MaterialShaders, MsdfFragmentsAreDiscardedAtMinusHalfOverTheFalloffAndFilteredByTheExponent) {
    const auto linear = sampler(gpu::FilterMode::Linear);
    // A field of one value across a 64 × 64 atlas drawn 1:1: every tap reads v / 255, and the
    // falloff is F = 1.2, so D = v / 255 - 0.5 and the opacity A = F × D + 0.5.
    struct Case {
        std::uint8_t value;
        bool discarded;
    };
    // 21 and 22 straddle the boundary: 21 / 255 - 0.5 = -0.4176, × 1.2 + 0.5 = -0.0012, discarded;
    // 22 gives -0.4137 and then 0.0035, kept.
    const Case cases[] = {{0, true}, {21, true}, {22, false}, {128, false}, {200, false}, {255, false}};
    for (const std::uint32_t samples : SAMPLE_COUNTS) {
        const auto msdf = draw.pipeline<VitrelMsdfMaterial>(layout<VitrelMsdfMaterial>(), samples);
        const auto behind = draw.pipeline<VitrelVertexColorMaterial>(std::nullopt, samples);
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << int(c.value) << ", " << samples << " samples");
            const auto field = texture(TARGET_SIDE, TARGET_SIDE, [&](auto, auto) { return Pixel{c.value, c.value, c.value, 255}; });
            const auto group = render.device.create_bind_group({.label = "test msdf", .layout = *layout<VitrelMsdfMaterial>(),
                                                                .entries = {{0, field.create_view()}, {1, linear}}});
            const auto glyph = rectangle<ImageVertex>(0, 0, SIDE, SIDE, [&](float x, float y) {
                return ImageVertex{x, y, 10, pack_color(255, 255, 255, 255), x / SIDE, y / SIDE, NO_MASK_INDEX};
            });
            // Blue at a lower order shows exactly where the glyph wrote no depth.
            const auto blue = rectangle<ColorVertex>(0, 0, SIDE, SIDE, [](float x, float y) {
                return color_vertex(x, y, 5, pack_color(0, 0, 255, 255));
            });
            const auto pixels = draw.run({.samples = samples}, {{msdf, group, glyph, 6}, {behind, std::nullopt, blue, 6}});
            const float d = float(c.value) / 255.0f - 0.5f;
            const float opacity = std::clamp(1.2f * d + 0.5f, 0.0f, 1.0f);
            EXPECT_EQ(opacity <= 0.0f, c.discarded);
            // For 128 the opacity is 0.5024 and its power 0.3814, which is byte 97. For 255 the
            // sum is 1.1, clamped to 1, so the byte is 255.
            const int expected = int(std::lround(255.0 * std::pow(double(opacity), 1.4)));
            for (const auto& pixel : {pixels[0], pixels[33 * TARGET_SIDE + 17], pixels.back()}) {
                if (c.discarded) {
                    EXPECT_EQ(pixel, (Pixel{0, 0, 255, 255}));
                } else {
                    for (int i = 0; i < 4; ++i) EXPECT_NEAR(pixel[i], expected, 1) << i;
                }
            }
        }
    }
}

// ---- highlight ------------------------------------------------------------------------------------

TEST_F(MaterialShaders, HighlightsBlendTheirColourByItsAlpha) {
    const RenderVitrelImages images;
    const RenderVitrelStorageBuffers buffers;
    const MaterialBindGroupInputs inputs{render.device, layout<VitrelHighlightMaterial>(), images, buffers};
    const auto step = highlight_bind_group("VitrelHighlightMaterialBindGroup", {255, 0, 0, 128}, inputs);
    ASSERT_TRUE(step && step->bind_group);
    struct Case {
        gpu::Color clear;
        Pixel expected;
    };
    // Alpha is 128 / 255 = 0.502. Over clear black, red and alpha both become 0.502, byte 128.
    // Over white, red is 0.502 + 0.498 = 1, green and blue keep 0.498, byte 127, and alpha stays
    // 255.
    const Case cases[] = {{{0, 0, 0, 0}, {128, 0, 0, 128}}, {{1, 1, 1, 1}, {255, 127, 127, 255}}};
    for (const std::uint32_t samples : SAMPLE_COUNTS) {
        const auto pipeline = draw.pipeline<VitrelHighlightMaterial>(layout<VitrelHighlightMaterial>(), samples);
        const auto quad = rectangle<HighlightVertex>(8, 8, 56, 56, [](float x, float y) { return HighlightVertex{x, y}; });
        for (const auto& c : cases) {
            const auto pixels = draw.run({.clear = c.clear, .samples = samples}, {{pipeline, step->bind_group, quad, 6}});
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(pixels[32 * TARGET_SIDE + 32][i], c.expected[i], 1) << samples;
        }
    }
}

}  // namespace
}  // namespace qx::core::gpu_assets
