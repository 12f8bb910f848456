// The seven material kinds through a real render world on the test GPU: layouts and shaders in
// both worlds, every state of a material on the render side, the highlight uniform, and the change
// flag of RenderVitrelMaterials.

#include "gpu_assets/material_plugin.hpp"
#include "qx_gpu/shader_compiler.hpp"
#include "qx_render/render_plugin.hpp"
#include "render_world_app.hpp"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace qx::core::gpu_assets {
namespace {

using engine::AssetId;
using engine::Handle;
using render_testing::counting_image;
using render_testing::counting_words;
using render_testing::RenderWorldApp;

using AllKinds = std::tuple<VitrelVertexColorMaterial, VitrelImageMaterial, VitrelMsdfMaterial,
                            VitrelHighlightMaterial, VitrelBlendVertexColorMaterial, VitrelBlendImageMaterial,
                            VitrelBlendMsdfMaterial>;

// Calls f once for each kind in the order of AllKinds, with a default-made value that serves as a
// carrier of its type: callers read decltype(kind) and ignore the value. A failed ASSERT inside f
// returns from that one call, so the remaining kinds are still checked.
template <class F>
void for_each_kind(F&& f) {
    std::apply([&](auto... kinds) { (f(kinds), ...); }, AllKinds{});
}

void add_material_plugins(engine::App& app) {
    for_each_kind([&](auto kind) { app.add_plugins(VitrelMaterialPlugin<decltype(kind)>{}); });
}

// GoogleTest makes a new fixture for each test, so asset ids, ticks and the upload queue start
// fresh. A test drives the app by hand: change assets, call render.frame(), then look at the
// render world. Uploads do not finish by themselves; run_uploads() resumes the queued ones and the
// next frame collects the results.
class Materials : public ::testing::Test {
protected:
    RenderWorldApp render{add_material_plugins};
    void TearDown() override { render.validation.check(); }

    // What the render side holds for a material: the record's topology (each test version of a
    // material has its own) and the waiting copy's.
    struct Seen {
        std::optional<gpu::PrimitiveTopology> record;
        std::optional<gpu::PrimitiveTopology> waiting;
        friend bool operator==(const Seen&, const Seen&) = default;
    };
    // Reads both places where a material can be: the one map shared by the kinds, and the kind's
    // own waiting list, whose entries are pairs with the material's copy second. Both fields may
    // be set at once, when a newer copy waits while the older record is still in place. Seen{}
    // means the material is absent.
    template <class M>
    Seen seen(AssetId<M> id) {
        Seen out;
        render.in_render_world([&](engine::World& w) {
            if (const auto* r = w.resource<RenderVitrelMaterials>().get(id)) out.record = r->topology;
            const auto& waiting = w.resource<PrepareNextFrameVitrelMaterials<M>>().waiting;
            if (const auto it = waiting.find(PrepareNextFrameVitrelMaterials<M>::key(id)); it != waiting.end()) {
                out.waiting = it->second.second.topology;
            }
        });
        return out;
    }
    engine::Tick materials_changed_tick() {
        engine::Tick tick = 0;
        render.in_render_world([&](engine::World& w) { tick = w.resource_ticks<RenderVitrelMaterials>()->changed; });
        return tick;
    }
    // The first frame sends the image to the upload queue, run_uploads() finishes it, and the
    // second frame collects it, so a material made afterwards finds it ready.
    Handle<VitrelImage> resident_image() {
        auto image = render.assets<VitrelImage>().add(counting_image(4, 4, 1, 3));
        render.frame();
        render.run_uploads();
        render.frame();
        return image;
    }
    Handle<VitrelStorageBuffer> resident_mask() {
        auto mask = render.assets<VitrelStorageBuffer>().add(counting_words(16, 0));
        render.frame();
        render.run_uploads();
        render.frame();
        return mask;
    }
};

TEST_F(Materials, LayoutsAreOneObjectInBothWorldsAndEmptyForTheVertexColourKinds) {
    for_each_kind([&](auto kind) {
        using M = decltype(kind);
        const auto* main = render.app.world().get_resource<VitrelMaterialLayout<M>>();
        ASSERT_NE(main, nullptr) << VitrelMaterialKind<M>::NAME;
        std::optional<gpu::BindGroupLayout> in_render;
        // Tells a missing resource from one that holds no layout, since in_render is empty in both
        // cases.
        bool present = false;
        render.in_render_world([&](engine::World& w) {
            if (const auto* layout = w.get_resource<VitrelMaterialLayout<M>>()) {
                present = true;
                in_render = layout->layout;
            }
        });
        ASSERT_TRUE(present) << VitrelMaterialKind<M>::NAME;
        EXPECT_EQ(main->layout.has_value(), !VitrelMaterialKind<M>::layout_entries().empty());
        EXPECT_EQ(main->layout.has_value(), in_render.has_value());
        if (main->layout && in_render) {
            EXPECT_EQ(main->layout->object(), in_render->object());
        }
    });
    // Names the two kinds without entries outright, because the loop compares layouts only with
    // what the kinds themselves declare.
    EXPECT_FALSE(render.app.world().resource<VitrelMaterialLayout<VitrelVertexColorMaterial>>().layout);
    EXPECT_FALSE(render.app.world().resource<VitrelMaterialLayout<VitrelBlendVertexColorMaterial>>().layout);
}

TEST_F(Materials, EveryKindStoresItsOwnShadersWhichComposeAndCompile) {
    const auto& shaders = render.app.world().resource<VitrelShaders>();
    render.in_render_world([&](engine::World& w) { EXPECT_TRUE(w.resource<VitrelShaders>() == shaders); });
    const auto& composer = render.app.world().resource<render::RenderPipelineCache>().cache->composer();
    std::set<std::uint64_t> handles;
    std::size_t files = 0;
    for_each_kind([&](auto kind) {
        using Kind = VitrelMaterialKind<decltype(kind)>;
        for (const auto& [file, stage] : {std::pair{Kind::VERTEX_SHADER, gpu::ShaderStage::Vertex},
                                          std::pair{Kind::FRAGMENT_SHADER, gpu::ShaderStage::Fragment}}) {
            // A kind may leave a stage without a file of its own. Seven kinds have 14 stage slots,
            // 8 of them filled, so this skips 6.
            if (!file) continue;
            ++files;
            handles.insert(file->handle.value);
            const auto source = shaders.get(file->handle);
            ASSERT_NE(source, nullptr) << file->file_name;
            EXPECT_EQ(source->name, std::string(MATERIAL_SHADERS_DIR) + std::string(file->file_name));
            const auto entry = stage == gpu::ShaderStage::Vertex ? "vert_main" : "frag_main";
            // The composer turns the stored source into the text that compile_glsl takes, so a
            // compose error ends this kind's check before compilation.
            const auto composed = composer.compose(*source, {}, entry);
            ASSERT_TRUE(composed.has_value()) << composed.error().message;
            const auto spirv = gpu::compile_glsl(*composed, stage, source->name);
            EXPECT_TRUE(spirv.has_value()) << (spirv ? "" : spirv.error().message);
        }
    });
    EXPECT_EQ(files, 8u);
    // The set drops repeats, so equal sizes mean that no two stages share a handle.
    EXPECT_EQ(handles.size(), files);
    EXPECT_EQ(shaders.size(), files + 3);  // and the final passes' two stages and the animated effect
    // The image and MSDF kinds share the vertex file: two entries, two objects, one text.
    const auto image = shaders.get(VitrelMaterialKind<VitrelImageMaterial>::VERTEX_SHADER->handle);
    const auto msdf = shaders.get(VitrelMaterialKind<VitrelMsdfMaterial>::VERTEX_SHADER->handle);
    EXPECT_NE(image, msdf);
    EXPECT_EQ(image->text, msdf->text);
    EXPECT_EQ(image->text, *embedded_material_shader("image_vertex.glsl"));
    EXPECT_TRUE(composer.has_module("vitrel_render::mask_buffer_format"));
}

TEST_F(Materials, KindsWithoutInputsArePreparedInTheFrameOfTheirExtraction) {
    struct Case {
        std::array<std::uint8_t, 4> color;
        std::array<float, 4> uniform;
    };
    // Each byte is divided by 255: 51 gives 0.2 and 128 gives about 0.502.
    const Case cases[] = {{{255, 0, 0, 128}, {1.0f, 0.0f, 0.0f, 128.0f / 255.0f}},
                          {{0, 51, 255, 0}, {0.0f, 0.2f, 1.0f, 0.0f}}};
    for (const auto& c : cases) EXPECT_EQ(highlight_uniform(c.color), c.uniform);
    EXPECT_NEAR(highlight_uniform({255, 0, 0, 128})[3], 0.50196f, 1e-5f);

    const auto color = render.assets<VitrelVertexColorMaterial>().add({gpu::PrimitiveTopology::LineStrip, gpu::PolygonMode::Line});
    const auto highlight = render.assets<VitrelHighlightMaterial>().add({{255, 0, 0, 128}});
    const auto blend = render.assets<VitrelBlendVertexColorMaterial>().add({});
    render.frame();
    const auto color_record = render.entry<RenderVitrelMaterials>(color.id());
    ASSERT_TRUE(color_record);
    EXPECT_FALSE(color_record->bind_group);
    EXPECT_FALSE(color_record->blend_state);
    EXPECT_EQ(color_record->topology, gpu::PrimitiveTopology::LineStrip);
    EXPECT_EQ(color_record->polygon_mode, gpu::PolygonMode::Line);
    const auto blend_record = render.entry<RenderVitrelMaterials>(blend.id());
    ASSERT_TRUE(blend_record);
    EXPECT_FALSE(blend_record->bind_group);
    const auto highlight_record = render.entry<RenderVitrelMaterials>(highlight.id());
    ASSERT_TRUE(highlight_record && highlight_record->bind_group);
    EXPECT_EQ(highlight_record->blend_state, ALPHA_OVER_MAX_ALPHA);
    // Equal asset ids of different kinds are different keys.
    EXPECT_EQ(color.id().index, highlight.id().index);
    EXPECT_FALSE(render.entry<RenderVitrelMaterials>(AssetId<VitrelImageMaterial>{color.id().index, color.id().generation}));
}

TEST_F(Materials, AnImageMaterialWaitsForItsImageThenItsMaskAndLeavesWhenUnused) {
    const auto mask = resident_mask();
    // Neither input is on the GPU yet: the frame below queues their uploads, the image first and
    // the mask second, an order that the resume of queued[0] relies on.
    auto waiting_image = render.assets<VitrelImage>().add(counting_image(2, 2, 1, 7));
    auto unsent_mask = render.assets<VitrelStorageBuffer>().add(counting_words(8, 1));
    render.frame();  // both uploads queued, not run
    auto material = render.assets<VitrelImageMaterial>().add({waiting_image, unsent_mask});
    auto msdf = render.assets<VitrelMsdfMaterial>().add({waiting_image});
    render.frame();
    EXPECT_EQ(seen(material.id()), (Seen{std::nullopt, gpu::PrimitiveTopology::TriangleList}));
    EXPECT_EQ(seen(msdf.id()), (Seen{std::nullopt, gpu::PrimitiveTopology::TriangleList}));

    // The image and the mask arrive in different frames; no material event comes meanwhile.
    auto& queued = *render.queued;
    ASSERT_EQ(queued.size(), 2u);
    // Resumes just the image's upload, where run_uploads() would finish both. The queue holds weak
    // references, so lock() guards against an upload that is already gone. The entry is then
    // erased so that run_uploads() further down does not resume it a second time.
    if (auto upload = queued[0].lock()) upload->resume();
    queued.erase(queued.begin());
    render.frame();
    EXPECT_EQ(seen(material.id()), (Seen{std::nullopt, gpu::PrimitiveTopology::TriangleList}));
    const auto msdf_record = render.entry<RenderVitrelMaterials>(msdf.id());
    ASSERT_TRUE(msdf_record && msdf_record->bind_group);
    EXPECT_EQ(msdf_record->blend_state, PREMULTIPLIED_OVER_MAX_ALPHA);
    render.run_uploads();
    render.frame();
    auto record = render.entry<RenderVitrelMaterials>(material.id());
    ASSERT_TRUE(record && record->bind_group);
    EXPECT_FALSE(record->blend_state);
    EXPECT_EQ(seen(material.id()), (Seen{gpu::PrimitiveTopology::TriangleList, std::nullopt}));

    // Unused: the record goes, and with it the last reference to its bind group.
    const std::weak_ptr weak_group(record->bind_group->object());
    // The id is copied while the handle still has one. The test's own copy of the record is then
    // reset and the handle dropped; if either stayed, the bind group would still be owned and
    // expired() below would be false.
    const auto id = material.id();
    record.reset();
    material = {};
    render.frame();
    EXPECT_EQ(seen(id), Seen{});
    EXPECT_TRUE(weak_group.expired());
    (void)mask;
}

// Every row of the state table, with the version of a copy told by its topology.
TEST_F(Materials, EveryStateChangeOfTheTable) {
    using T = gpu::PrimitiveTopology;
    const auto mask = resident_mask();
    const auto ready = resident_image();
    enum Action { NewResident, NewMissing, Retry };  // Retry: the missing images arrive, no event
    struct Step {
        Action action;
        Seen expected;
    };
    struct Case {
        const char* row;
        std::vector<Step> steps;  // one frame each
    };
    // In each expected pair the first value is the record's topology and the second the waiting
    // copy's, with {} for none. Traced for "waiting over prepared, retried resident": frame 0
    // prepares PointList; frame 1 brings LineList with a missing image, so PointList stays and
    // LineList waits; before frame 2 the upload runs, then LineList replaces the record and
    // nothing waits.
    const Case cases[] = {
        {"absent, inputs resident -> prepared", {{NewResident, {T::PointList, {}}}}},
        {"absent, inputs missing -> waiting", {{NewMissing, {{}, T::PointList}}}},
        {"waiting, retried resident -> prepared", {{NewMissing, {{}, T::PointList}}, {Retry, {T::PointList, {}}}}},
        {"waiting, newer missing -> the newer waits alone",
         {{NewMissing, {{}, T::PointList}}, {NewMissing, {{}, T::LineList}}}},
        {"prepared, newer resident -> the new record",
         {{NewResident, {T::PointList, {}}}, {NewResident, {T::LineList, {}}}}},
        {"prepared, newer missing -> waiting over prepared",
         {{NewResident, {T::PointList, {}}}, {NewMissing, {T::PointList, T::LineList}}}},
        {"waiting over prepared, retried resident -> prepared",
         {{NewResident, {T::PointList, {}}}, {NewMissing, {T::PointList, T::LineList}}, {Retry, {T::LineList, {}}}}},
        {"waiting over prepared, newer missing -> the newest waits",
         {{NewResident, {T::PointList, {}}}, {NewMissing, {T::PointList, T::LineList}},
          {NewMissing, {T::PointList, T::LineStrip}}}},
        // The older waiting copy is dropped, so its image arriving later changes nothing.
        {"waiting, newer resident -> the newer record, the older copy dropped",
         {{NewMissing, {{}, T::PointList}}, {NewResident, {T::LineList, {}}}, {Retry, {T::LineList, {}}}}},
        {"waiting over prepared, newer resident -> the newer record",
         {{NewResident, {T::PointList, {}}}, {NewMissing, {T::PointList, T::LineList}},
          {NewResident, {T::LineStrip, {}}}, {Retry, {T::LineStrip, {}}}}},
    };
    // The nth copy given to a material takes the nth topology. A case may hold at most three new
    // copies, as a fourth would index past the end.
    constexpr T versions[] = {T::PointList, T::LineList, T::LineStrip};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Holds the handles of the late images until the case ends, so an image stays alive even
        // after the material copy that named it was replaced, and its later arrival is really put
        // to the test.
        std::vector<Handle<VitrelImage>> missing;
        Handle<VitrelImageMaterial> material;
        std::size_t copies = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto& step = c.steps[i];
            if (step.action == Retry) {
                render.run_uploads();
            } else {
                auto image = ready;
                if (step.action == NewMissing) {
                    image = render.assets<VitrelImage>().add(counting_image(2, 2, 1, std::uint8_t(i)));
                    missing.push_back(image);
                }
                VitrelImageMaterial value{image, mask, versions[copies++]};
                // The first copy creates the asset; later ones are inserted under the same id, so
                // the render side sees a newer version of one material and not a second material.
                if (!material.valid()) {
                    material = render.assets<VitrelImageMaterial>().add(std::move(value));
                } else {
                    render.assets<VitrelImageMaterial>().insert(material.id(), std::move(value));
                }
            }
            render.frame();
            EXPECT_EQ(seen(material.id()), step.expected) << "step " << i;
        }
        // Any state -> absent on the unused event.
        const auto id = material.id();
        material = {};
        render.frame();
        EXPECT_EQ(seen(id), Seen{});
        // A case that ends with a missing image leaves its upload queued. Finishing it here keeps
        // it out of the next case's Retry.
        render.run_uploads();
    }
}

TEST_F(Materials, ABatchOfEventsYieldsOneCopyAndAMaterialUnusedAtOnceIsNeverPrepared) {
    auto twice = render.assets<VitrelVertexColorMaterial>().add({gpu::PrimitiveTopology::PointList});
    render.assets<VitrelVertexColorMaterial>().insert(twice.id(), {gpu::PrimitiveTopology::LineList});
    render.assets<VitrelVertexColorMaterial>().insert(twice.id(), {gpu::PrimitiveTopology::LineStrip});
    // The temporary handle dies at the end of this statement, so adding and dropping fall before
    // the same frame.
    const auto gone = render.assets<VitrelVertexColorMaterial>().add({}).id();  // its handle goes at once
    render.frame();
    EXPECT_EQ(seen(twice.id()), (Seen{gpu::PrimitiveTopology::LineStrip, {}}));
    EXPECT_EQ(seen(gone), Seen{});
    render.in_render_world([](engine::World& w) {
        const auto& changed = w.resource<ChangedVitrelMaterials<VitrelVertexColorMaterial>>();
        EXPECT_TRUE(changed.extracted.empty() && changed.removed.empty());  // emptied by the preparation
    });
}

TEST_F(Materials, AMaterialIsPreparedInTheFrameItsImageIsCollected) {
    auto image = render.assets<VitrelImage>().add(counting_image(4, 4, 1, 9));
    render.frame();
    auto msdf = render.assets<VitrelMsdfMaterial>().add({image});
    render.run_uploads();
    // This one frame both collects the image and extracts the material. The record exists
    // afterwards only if collection comes before preparation within the frame; the other way round
    // the material would wait one frame more.
    render.frame();
    EXPECT_TRUE(render.entry<RenderVitrelMaterials>(msdf.id()));
}

TEST_F(Materials, TheMapIsFlaggedChangedOnlyInFramesThatChangeIt) {
    const auto mask = resident_mask();
    auto late = render.assets<VitrelImage>().add(counting_image(2, 2, 1, 5));
    // Queues the late image's upload and lets the changes made by the setup settle before the
    // first tick is read.
    render.frame();
    struct Frame {
        const char* what;
        std::function<void()> before;
        bool changed;
    };
    // The handles live outside the table because its lambdas assign them by reference, and a
    // material must outlast its own row. The highlight is held to the end so that the last row has
    // no removal to count.
    Handle<VitrelImageMaterial> waiting;
    Handle<VitrelHighlightMaterial> highlight;
    // The rows run in order and build on each other. The third guards the retry path: looking
    // again for a missing image must not mark the map as changed, or the flag would be raised in a
    // frame that changes nothing.
    const Frame frames[] = {
        {"still", [] {}, false},
        {"a material waits", [&] { waiting = render.assets<VitrelImageMaterial>().add({late, mask}); }, false},
        {"it is retried and still waits", [] {}, false},
        {"its image arrives", [&] { render.run_uploads(); }, true},
        {"still again", [] {}, false},
        {"a highlight is added", [&] { highlight = render.assets<VitrelHighlightMaterial>().add({{1, 2, 3, 4}}); }, true},
        {"the image material goes", [&] { waiting = {}; }, true},
        {"still at last", [] {}, false},
    };
    for (const auto& f : frames) {
        const auto before = materials_changed_tick();
        f.before();
        render.frame();
        EXPECT_EQ(materials_changed_tick() != before, f.changed) << f.what;
    }
}

}  // namespace
}  // namespace qx::core::gpu_assets
