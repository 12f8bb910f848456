// The overlays' costs: one headless frame of the main window with the about panel's licences
// section open (the embedded font set), and the render statistics' walk over asset stores holding
// every mesh, atlas and mask buffer of a whole loaded document (GeoTopo-komprimiert.pdf, loaded
// through the program's load path; QX_LOAD_BENCH_FILE overrides the file).

#include "../tests/ui/ui_harness.hpp"
#include "load_pipeline.hpp"
#include "loading/device_capture.hpp"
#include "loading/load_job.hpp"
#include "qx_engine/task_pool.hpp"
#include "qx_mupdf/document.hpp"
#include "ui/gui_config.hpp"
#include "ui/overlays/render_stats.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace qx::core;

// Measures two costs: a headless interface frame with a panel section closed or open, and a walk
// that totals the contents of asset stores. The frame benchmark drives the harness with made-up
// pointer input and looks windows up by part of their name, so that it times a state it has
// confirmed. The walk benchmark first runs a document load to its end, sorting the meshes and
// atlases of the messages into the stores, and then times the walk alone. When the setup fails,
// both report an error and leave before the timing loop.
ImGuiWindow* window_named(std::string_view part) {
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (window->Active && std::string_view(window->Name).find(part) != std::string_view::npos) return window;
    }
    return nullptr;
}

// The argument picks the case: 0 times the panel as it first appears, and 1 clicks a section open
// first. The difference between the two results is the cost of the open section.
void about_frame_licences_open(benchmark::State& state) {
    testing::UiHarness ui(1, ui::font_definitions(), ui::PROPORTIONAL_FAMILY);
    ui.height = 1200.0F;
    ui.frame();
    ui.state().about_open = true;
    for (int i = 0; i < 3; ++i) ui.frame();
    // window_named and the style calls below read ImGui's global current context, so this
    // harness's context has to be the current one before they run.
    ui.context().make_current();
    ImGuiWindow* area = window_named("##third_party");
    if (area == nullptr) {
        state.SkipWithError("no about panel");
        return;
    }
    if (state.range(0) == 0) {
        for (auto _ : state) ui.frame();  // the sections closed: the baseline
        return;
    }
    // A click on the second section's header opens the licences.
    const float header = ImGui::GetFontSize() + 2 * ImGui::GetStyle().FramePadding.y + ImGui::GetStyle().ItemSpacing.y;
    // One header's step is its text height, its padding above and below, and the spacing. With a
    // font size of 16, padding 4 and spacing 4 that is 28, so the click lands 42 below the start,
    // inside the second header, which spans 28 to 52.
    const ImVec2 at(area->DC.CursorStartPos.x + 20.0F, area->DC.CursorStartPos.y + header * 1.5F);
    ui.gui_input(qx::gui::PointerMoved{at.x, at.y});
    // Press and release are split by a frame, so ImGui sees the button held in one frame and let
    // go in a later one.
    ui.gui_input(qx::gui::PointerButton{ImGuiMouseButton_Left, true});
    ui.frame();
    ui.gui_input(qx::gui::PointerButton{ImGuiMouseButton_Left, false});
    // Taking the pointer off the header keeps its hover highlight out of the timed frames.
    ui.gui_input(qx::gui::PointerMoved{900.0F, 1100.0F});
    for (int i = 0; i < 4; ++i) ui.frame();  // the atlas holds the texts' glyphs
    ui.context().make_current();
    // A click that missed would leave the sections closed and time the baseline under the wrong
    // argument, so the child window has to be found first.
    if (window_named("##text") == nullptr) {
        state.SkipWithError("the licences section did not open");
        return;
    }
    for (auto _ : state) ui.frame();
}
BENCHMARK(about_frame_licences_open)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- the statistics walk --------------------------------------------------------------------------

using ColorMesh = gpu_assets::VitrelMesh<gpu_assets::ColorVertex>;

struct Stores {
    qx::engine::Assets<ColorMesh> meshes;
    qx::engine::Assets<gpu_assets::VitrelImage> images;
    qx::engine::Assets<gpu_assets::VitrelStorageBuffer> buffers;

    void mesh(const page_assets::StoredAsset<ColorMesh>& stored) {
        // An asset whose data is gone gives null and is left out, so the meshes counter covers
        // just those that still had data.
        if (const ColorMesh* value = stored.data()) (void)meshes.add(*value);
    }
    void atlas(const page_assets::AtlasImage& atlas) {
        (void)images.add(gpu_assets::VitrelImage{atlas.pixels, atlas.texture, atlas.sampler});
        // Each atlas counts as one image, but adds a buffer only when it carries mask words.
        if (atlas.mask_words) (void)buffers.add(gpu_assets::VitrelStorageBuffer{*atlas.mask_words});
    }
};

// Every page of the document through the load path, its assets into the stores.
bool load_into(Stores& stores) {
    const std::string file = bench::load_bench_file();
    // Declared before the receiver and so destroyed after it: the pools outlive the channel end
    // that the load reports to.
    qx::engine::TaskPools pools(bench::all_cores_async());
    const capture::JobSettings settings = bench::load_settings();
    qx::engine::set_focus_page(0);
    auto document = qx::mupdf::open_document(file);
    if (!document) return false;
    auto receiver = bench::spawn_document_load(std::move(*document), settings);
    // The stores are complete only once recv gives an empty result.
    while (auto message = receiver.recv()) {
        std::visit(
            [&](auto& m) {
                using M = std::decay_t<decltype(m)>;
                // The branch is chosen at compile time for each message type. Types without a
                // branch are received and dropped.
                if constexpr (std::is_same_v<M, document::loader::SolidMesh> || std::is_same_v<M, document::loader::LineMesh>) {
                    stores.mesh(m.part.mesh);
                } else if constexpr (std::is_same_v<M, document::loader::ImageMesh> || std::is_same_v<M, document::loader::GlyphMesh>) {
                    // Only the atlases are taken from these messages, so they add nothing to the
                    // meshes counter.
                    for (const auto& atlas : m.textures) stores.atlas(atlas);
                } else if constexpr (std::is_same_v<M, document::loader::TransparentPage>) {
                    for (const auto& mesh : m.art.solid_meshes) stores.mesh(mesh);
                    for (const auto& mesh : m.art.line_meshes) stores.mesh(mesh);
                    for (const auto& atlas : m.art.image_textures) stores.atlas(atlas);
                    for (const auto& atlas : m.art.glyph_textures) stores.atlas(atlas);
                }
            },
            *message);
    }
    return true;
}

void render_stats_walk_geotopo(benchmark::State& state) {
    Stores stores;
    // The benchmark library may call this function several times while it settles the number of
    // iterations, and each call loads the document again into new stores.
    if (!load_into(stores)) {
        state.SkipWithError("the document does not open");
        return;
    }
    ui::RenderTotals totals;
    for (auto _ : state) {
        // The totals are replaced in each round, not summed, so the counters below describe one
        // walk however many rounds ran.
        totals = ui::render_totals(&stores.meshes, &stores.images, &stores.buffers);
        benchmark::DoNotOptimize(totals);
    }
    state.counters["meshes"] = static_cast<double>(stores.meshes.len());
    state.counters["images"] = static_cast<double>(stores.images.len());
    state.counters["buffers"] = static_cast<double>(stores.buffers.len());
    state.counters["geometry_MB"] = static_cast<double>(totals.geometry) / 1e6;
    state.counters["images_MB"] = static_cast<double>(totals.images) / 1e6;
    state.counters["text_MB"] = static_cast<double>(totals.text) / 1e6;
}
BENCHMARK(render_stats_walk_geotopo)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
