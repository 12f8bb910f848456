// The transparency stage on llvmpipe (validation and synchronisation validation on): the passes
// a frame records with the side-buffer levels they bind, and what reaches the target.

#include "transparency_frame.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace qx::core::passes {
namespace {

using gpu_assets::BlendMode;
using testing::BlendRect;
using testing::Pixel;
using testing::rgba;
using testing::TransparencyFrame;
using transparency::TransparencyPassRecord;
using Labels = std::vector<std::string>;

constexpr Pixel WHITE{255, 255, 255, 255};

// Compares alpha as well as colour; the default tolerance of 1 absorbs rounding to 8 bits.
void expect_near(Pixel got, Pixel want, int tolerance = 1) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << "channel " << c;
}

TEST(TransparencyPasses, OneElementOverThePageCompositesPerSample) {
    TransparencyFrame f;
    f.solid_page({0, 0, 64, 64}, rgba(255, 255, 255));
    f.add({{{0, 0, 32, 32}, 2, BlendMode::Normal, rgba(128, 0, 0, 128)}});
    // The three stage passes must run after the opaque page is drawn and before the output pass
    // reads the result.
    EXPECT_EQ(f.settle(), (Labels{"VitrelOpaquePass", "VitrelTransparentTextureToBufferPass",
                                  "VitrelTransparentGeometryPass", "VitrelTransparentBufferToTexturePass",
                                  "VitrelOutputPass"}));
    // Premultiplied source over white: red is 128 + 255 * (1 - 128/255) = 255, green and blue are
    // 0 + 127.
    expect_near(f.at(8, 8), {255, 127, 127, 255});
    // Outside the element the page makes the trip into the side buffer and back, and must return
    // exactly unchanged.
    EXPECT_EQ(f.at(40, 40), WHITE);
    // The trace holds the stage's own passes, without the opaque and output passes. With no group
    // open, the element draws into level 0 and binds the placeholder -1 as its initial backdrop.
    EXPECT_EQ(f.traced_frame(), (std::vector<TransparencyPassRecord>{
                                    {"VitrelTransparentTextureToBufferPass", 0, {0}, 0, 1, false},
                                    {"VitrelTransparentGeometryPass", 0, {0, -1}, 0, 1, false},
                                    {"VitrelTransparentBufferToTexturePass", 0, {0}, 0, 1, false}}));
    f.validation.check();
}

// The bindings of the stage's passes for the edge cases of the pass sequence: levels by group
// slot (-1 the zero placeholder) and the first instance (group state word or knockout flag).
TEST(TransparencyPasses, GroupPassesBindTheirLevelsBackdropsAndStateWords) {
    // These groups use alpha 1 and mode Normal, which adds no bits, so the expected words consist
    // of ONE and the two flags.
    constexpr std::uint32_t ONE = 0x800000, PARENT_KNOCKOUT = 1u << 28, ISOLATED = 1u << 29;
    struct Row {
        const char* name;
        std::vector<int> script;  // 0 element, 1 non-isolated, 2 isolated, 3 non-isolated knockout, -1 end
        std::vector<TransparencyPassRecord> passes;  // between texture-to-buffer and buffer-to-texture
    };
    // An init pass lists the group's own level, then its initial backdrop. A blend-back lists the
    // parent level, the group's level, then the parent's initial backdrop if the parent is a
    // knockout group, or -1 if the parent is the page. In the last row the inner group is {2, 0},
    // not {2, 1}: inside a knockout group it starts from that group's backdrop, without the
    // element already drawn in level 1. The geometry passes carry 1 for elements directly in the
    // knockout group and 0 for those in its child.
    const Row rows[] = {
        {"one non-isolated group",
         {1, 0, -1},
         {{"VitrelGroupInitPass", 0, {1, 0}, ONE, 1, false},
          {"VitrelTransparentGeometryPass", 0, {1, 0}, 0, 1, false},
          {"VitrelGroupBlendbackPass", 0, {0, 1, -1}, ONE, 1, false}}},
        {"isolated group at top level",
         {2, 0, -1},
         {{"VitrelGroupInitPass", 0, {1, -1}, ONE | ISOLATED, 1, false},
          {"VitrelTransparentGeometryPass", 0, {1, -1}, 0, 1, false},
          {"VitrelGroupBlendbackPass", 0, {0, 1, -1}, ONE | ISOLATED, 1, false}}},
        {"isolated group in a non-isolated knockout group",
         {3, 2, 0, -1, -1},
         {{"VitrelGroupInitPass", 0, {1, 0}, ONE, 1, false},
          {"VitrelGroupInitPass", 0, {2, -1}, ONE | ISOLATED | PARENT_KNOCKOUT, 1, false},
          {"VitrelTransparentGeometryPass", 0, {2, -1}, 0, 1, false},
          {"VitrelGroupBlendbackPass", 0, {1, 2, 0}, ONE | ISOLATED | PARENT_KNOCKOUT, 1, false},
          {"VitrelGroupBlendbackPass", 0, {0, 1, -1}, ONE, 1, false}}},
        {"nested two deep, knockout outside",
         {3, 0, 1, 0, -1, 0, -1},
         {{"VitrelGroupInitPass", 0, {1, 0}, ONE, 1, false},
          {"VitrelTransparentGeometryPass", 0, {1, 0}, 1, 1, false},
          {"VitrelGroupInitPass", 0, {2, 0}, ONE | PARENT_KNOCKOUT, 1, false},
          {"VitrelTransparentGeometryPass", 0, {2, 0}, 0, 1, false},
          {"VitrelGroupBlendbackPass", 0, {1, 2, 0}, ONE | PARENT_KNOCKOUT, 1, false},
          {"VitrelTransparentGeometryPass", 0, {1, 0}, 1, 1, false},
          {"VitrelGroupBlendbackPass", 0, {0, 1, -1}, ONE, 1, false}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new fixture for each row starts with an empty rend list and range list, so scripts
        // don't accumulate.
        TransparencyFrame f;
        f.solid_page({0, 0, 64, 64}, rgba(255, 255, 255));
        for (const int step : row.script) {
            if (step == 0) f.add({{{0, 0, 16, 16}, 2, BlendMode::Normal, rgba(0, 0, 128, 128)}});
            if (step > 0) f.begin(1.0f, step == 2, step == 3);
            if (step < 0) f.end();
        }
        // Elements whose material is not prepared are left out of the command list, so tracing too
        // early could miss geometry passes.
        f.settle();
        auto passes = f.traced_frame();
        // Has to be an ASSERT: front(), back() and the two removals below need both entries to
        // exist.
        ASSERT_GE(passes.size(), 2u);
        EXPECT_EQ(passes.front().label, "VitrelTransparentTextureToBufferPass");
        EXPECT_EQ(passes.back().label, "VitrelTransparentBufferToTexturePass");
        // The two copies frame the sequence in all rows, so they are checked once here and the
        // table lists what lies between.
        passes.erase(passes.begin());
        passes.pop_back();
        EXPECT_EQ(passes, row.passes);
        f.validation.check();
    }
}

// Pixels of one-cell scenes over an opaque white page, against values worked out by hand from
// ISO 32000-1 section 11.
TEST(TransparencyPasses, GroupsCompositeAsTheStandardSays) {
    const std::uint32_t red = rgba(255, 0, 0), half_red = rgba(128, 0, 0, 128), blue = rgba(0, 0, 255);
    // Covers pixels 0 to 15 both ways, so (8, 8) samples the inside and (40, 40) the untouched
    // page.
    const BlendRect cell{{0, 0, 16, 16}, 2, BlendMode::Normal, red};
    struct Row {
        const char* name;
        std::function<void(TransparencyFrame&)> script;
        Pixel inside;
    };
    // The returned lambda copies colour and order, because it runs after this call has returned
    // and its parameters are gone.
    const auto element = [&](std::uint32_t color, std::uint32_t order = 2) {
        return [=](TransparencyFrame& f) { f.add({{cell.rect, order, BlendMode::Normal, color}}); };
    };
    const Row rows[] = {
        {"group alpha 0.5 over an opaque red element",
         [&](TransparencyFrame& f) {
             // The group's result is weighted by 0.5 against white: red stays 255, green and blue
             // become 255 * 0.5, about 128.
             f.begin(0.5f, false, false);
             element(red)(f);
             f.end();
         },
         {255, 128, 128, 255}},
        {"isolated group of alpha 0 changes nothing",
         [&](TransparencyFrame& f) {
             f.begin(0.0f, true, false);
             element(red)(f);
             f.end();
         },
         WHITE},
        {"non-isolated group that paints nothing",
         [&](TransparencyFrame& f) {
             // Nothing is drawn between the two calls, so the backdrop the group started from must
             // come back as it was.
             f.begin(1.0f, false, false);
             f.end();
         },
         WHITE},
        // A knockout group: an opaque blue element, then a non-isolated child group with half red:
        // the child knocks the blue out and shows half red over the white initial backdrop.
        {"non-isolated group inside a knockout group",
         [&](TransparencyFrame& f) {
             // Half red over the white backdrop gives 128 + 127 = 255 in red and 127 in the
             // others. Had the blue survived, the result would be near (128, 0, 127).
             f.begin(1.0f, false, true);
             element(blue)(f);
             f.begin(1.0f, false, false);
             element(half_red, 3)(f);
             f.end();
             f.end();
         },
         {255, 128, 128, 255}},
        // A knockout group whose only element is a non-isolated group of two half-red elements:
        // they composite over each other (0.75 red over white).
        {"overlapping elements of a group inside a knockout group",
         [&](TransparencyFrame& f) {
             // Knockout applies between the outer group's direct children, not inside the child
             // group. Two layers at 0.5 cover 1 - 0.5 * 0.5 = 0.75, which leaves 255 * 0.25, about
             // 64, in green and blue; replacing each other they would leave 128.
             f.begin(1.0f, false, true);
             f.begin(1.0f, false, false);
             element(half_red)(f);
             element(half_red, 3)(f);
             f.end();
             f.end();
         },
         {255, 64, 64, 255}},
        {"knockout group: the second element replaces the first",
         [&](TransparencyFrame& f) {
             // Here both elements are direct children of the knockout group, so half red takes the
             // place of the opaque blue before the group is composited over white.
             f.begin(1.0f, true, true);
             element(blue)(f);
             element(half_red, 3)(f);
             f.end();
         },
         {255, 128, 128, 255}},
        {"three levels of half-alpha groups",
         [&](TransparencyFrame& f) {
             // The middle group is isolated and the outer two are not. The alphas multiply to 0.5
             // * 0.5 * 0.5 = 0.125, so green and blue keep 255 * 0.875, about 223.
             for (int i = 0; i < 3; ++i) f.begin(0.5f, i == 1, false);
             element(red)(f);
             for (int i = 0; i < 3; ++i) f.end();
         },
         {255, 223, 223, 255}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TransparencyFrame f;
        f.solid_page({0, 0, 64, 64}, rgba(255, 255, 255));
        row.script(f);
        f.settle();
        // The hand-worked values treat 128/255 as one half, so exact results such as 127 may
        // differ from them by a step or so.
        expect_near(f.at(8, 8), row.inside, 2);
        EXPECT_EQ(f.at(40, 40), WHITE);
        f.validation.check();
    }
}

// A translucent Multiply polyline drawn as one line-list element: where two segments meet, no
// sample is blended twice, so no pixel is darker than one blend over white.
TEST(TransparencyPasses, PolylineJointsBlendEachSampleOnce) {
    TransparencyFrame f;
    f.solid_page({0, 0, 64, 64}, rgba(255, 255, 255));
    const std::uint32_t color = rgba(0, 64, 128, 128);
    // All vertices share this word, since the three segments form one element with one order and
    // one mode.
    const auto word = gpu_assets::pack_blend_mode_z(2, BlendMode::Multiply);
    std::vector<gpu_assets::ColorVertex> vertices;
    // A line list takes vertices in pairs, so both joints, (30.5, 10.5) and (30.5, 30.5), appear
    // twice. The half-pixel coordinates run the lines through pixel centres.
    for (const auto& [x, y] : {std::pair{10.5f, 10.5f}, {30.5f, 10.5f}, {30.5f, 10.5f}, {30.5f, 30.5f}, {30.5f, 30.5f},
                               {10.5f, 30.5f}}) {
        vertices.push_back({x, -y, word, color});
    }
    const std::vector<std::uint32_t> indices{0, 1, 2, 3, 4, 5};
    const auto mesh = engine::UntypedHandle(f.assets<gpu_assets::VitrelMesh<gpu_assets::ColorVertex>>().add(
        {utils::SharedArray<gpu_assets::ColorVertex>::copy_of(vertices), utils::SharedArray<std::uint32_t>::copy_of(indices)}));
    // The fixture's element() builds triangles with its own material, so this test supplies a mesh
    // and a material set to draw lines.
    const auto material = engine::UntypedHandle(
        f.assets<gpu_assets::VitrelBlendVertexColorMaterial>().add({.topology = gpu::PrimitiveTopology::LineList}));
    // Replaces the whole resource: the element's slice [0, 1) selects the one range, which covers
    // all six indices.
    f.transparent() = {{gpu_assets::transparent_rend::Element{mesh, material, 0, 1}}, {{0, 6}}};
    f.settle();
    // Multiplying by white leaves the source colour, and half of it mixed with half white is (0.5,
    // 0.75, 1), or about (127, 191, 255).
    const Pixel once{127, 191, 255, 255};  // (0, 0.5, 1) at alpha 0.5, multiplied over white
    // Both probes lie mid-segment, away from the joints, and show that the lines were drawn at
    // all; the loop below would also accept a blank page.
    expect_near(f.at(20, 10), once);
    expect_near(f.at(30, 20), once);
    const auto pixels = f.pixels();
    // The square from 8 to 33 encloses the whole polyline with a margin. A second blend would
    // halve red again to about 64, far below the one step of rounding allowed.
    for (std::uint32_t y = 8; y < 34; ++y) {
        for (std::uint32_t x = 8; x < 34; ++x) {
            const auto p = pixels[y * 64 + x];
            for (int c = 0; c < 3; ++c) ASSERT_GE(p[c] + 1, once[c]) << x << ", " << y;
        }
    }
    f.validation.check();
}

// The three element pipelines (solid, image, glyph) and the four full-screen ones compile.
TEST(TransparencyPasses, EveryTransparencyPipelineCompiles) {
    TransparencyFrame f;
    f.in_render_world([](engine::World& w) {
        auto& cache = *w.resource<render::RenderPipelineCache>().cache;
        const auto& pipelines = w.resource<transparency::VitrelTransparentPipelines>().pipelines;
        // Without this count an empty pipeline map would skip the loop and pass.
        EXPECT_EQ(pipelines.size(), 3u);
        for (const auto& [kinds, pipeline] : pipelines) {
            const auto id = cache.queue_render_pipeline(pipeline.specialize({kinds.first, kinds.second,
                                                                             gpu::PrimitiveTopology::TriangleList,
                                                                             gpu::PolygonMode::Fill, 4}));
            // Waits for the compilation to finish, so a shader error shows up here with its
            // message.
            const auto made = cache.block_on_render_pipeline(id);
            EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().message);
        }
        const auto ids = transparency::fullscreen_pipeline_ids(w, 4, true);
        for (const auto& id : {ids.texture_to_buffer, ids.buffer_to_texture, ids.group_init, ids.group_blendback}) {
            // An id may be absent, and it is dereferenced next. Inside this lambda ASSERT leaves
            // just the lambda, so the validation check after it still runs.
            ASSERT_TRUE(id.has_value());
            const auto made = cache.block_on_render_pipeline(*id);
            EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().message);
        }
    });
    f.validation.check();
}

}  // namespace
}  // namespace qx::core::passes
