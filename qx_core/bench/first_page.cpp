// The first page in the viewer itself, cold: each run is a new process of the whole program with
// the file on its command line, timed to the first frame that draws the whole page in the shown
// window (every rend of the page's lists prepared with its mesh, material and pipeline on the
// GPU), from the load's start and from the process's start; beside it the PDF library's own
// draw of that page (`mutool draw -s t`), once per run. With --loads N each process also reloads
// the file N - 1 times (warm: the pipelines compiled, the fonts built) and times each load.
//
//   scripts/with-test-env.sh qx_core_first_page FILE PAGE [--runs N] [--loads N]
//
// PAGE counts from 1; a later page is asked for as soon as the Document exists, as a user who
// jumps to it at once. Prints every run and the medians in ms.

#include "app/build_app.hpp"
#include "app/window_resources.hpp"
#include "document/document.hpp"
#include "gpu_assets/material_plugin.hpp"
#include "gpu_assets/mesh_plugin.hpp"
#include "gpu_assets/rends.hpp"
#include "loading/load_request.hpp"
#include "passes/opaque_rends.hpp"
#include "passes/transparency/transparent_rends.hpp"
#include "qx_engine/query.hpp"
#include "qx_engine/task_pool.hpp"
#include "qx_render/extract.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/render_plugin.hpp"
#include "qx_shell/window/event_loop.hpp"
#include "utils/action.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

extern char** environ;

namespace {

using namespace qx;
using Clock = std::chrono::steady_clock;

double ms(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double, std::milli>(to - from).count(); }
double ms_since_epoch(Clock::time_point t) { return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count(); }

// ---- the child: the program with a watch on its frames ----------------------------------------

struct Watch {
    std::uint64_t page = 0;
    int loads = 1;
    Clock::time_point spawned;
    std::filesystem::path file;
    std::atomic<int> shown{0};          // loads whose page was drawn whole
    std::atomic<bool> reload{false};    // the render thread asks the main world for the next load
    shell::EventLoopProxy proxy;
};
Watch watch;

// Render world: what the main world's page lists hold this frame.
struct ExpectedPage {
    bool whole = false;  // the page is complete, current, its lists built, and the window shown
    std::size_t opaque = 0, transparent = 0;
    Clock::time_point load_started;
};

// Once per load, as soon as the page count says the page exists.
void ask_for_page(engine::World& main) {
    static Clock::time_point asked_for;
    auto* doc = main.get_resource_mut<core::document::Document>();
    if (doc == nullptr || doc->load_started == asked_for || doc->page_count() <= watch.page) return;
    asked_for = doc->load_started;
    if (watch.page != 0) doc->requested_page = watch.page;
}

void reload_when_asked(engine::World& main) {
    if (!watch.reload.exchange(false)) return;
    main.resource_mut<core::utils::Action<core::loading::LoadDocument>>().send({watch.file});
}

void extract_expected_page(engine::World& w) {
    const engine::World& main = *w.resource<render::MainWorld>().world;
    ExpectedPage expected;
    const auto* doc = main.get_resource<core::document::Document>();
    const auto* ready = main.get_resource<core::app::PrimaryWindowReady>();
    if (doc != nullptr && ready != nullptr && ready->ready) {
        expected.whole = doc->current_page == watch.page && doc->page_complete(watch.page) &&
                         doc->assets_page == watch.page && !doc->draw_lists_dirty;
        expected.opaque = main.resource<core::gpu_assets::OpaqueRends<core::gpu_assets::Opaque>>().rends.size();
        expected.transparent = std::ranges::count_if(
            main.resource<core::gpu_assets::TransparentRends>().rends, [](const core::gpu_assets::TransparentRend& r) {
                return std::holds_alternative<core::gpu_assets::transparent_rend::Element>(r);
            });
        expected.load_started = doc->load_started;
    }
    w.insert_resource(expected);
}

bool page_drawn_whole(engine::World& w, const ExpectedPage& expected) {
    const auto& meshes = w.resource<core::gpu_assets::RenderVitrelMeshes>();
    const auto& materials = w.resource<core::gpu_assets::RenderVitrelMaterials>();
    const auto& pipelines = *w.resource<render::RenderPipelineCache>().cache;
    const auto resident = [&](const auto& draw) {
        return meshes.get_untyped(draw.mesh) != nullptr && materials.get_untyped(draw.material) != nullptr &&
               bool(pipelines.get_render_pipeline(draw.pipeline));
    };
    bool opaque = expected.opaque == 0, transparent = expected.transparent == 0;
    for (auto [prepared] : engine::Query<const core::passes::PreparedOpaqueRends<core::gpu_assets::Opaque>&>(w)) {
        opaque = prepared.rends.size() == expected.opaque && std::ranges::all_of(prepared.rends, resident);
    }
    for (auto [prepared] : engine::Query<const core::passes::transparency::PreparedTransparentRends&>(w)) {
        std::size_t draws = 0;
        bool all = true;
        for (const auto& command : prepared.commands) {
            if (const auto* draw = std::get_if<core::passes::transparency::command::Draw>(&command)) {
                ++draws;
                all = all && resident(*draw);
            }
        }
        transparent = draws == expected.transparent && all;
    }
    return opaque && transparent;
}

// After the frame's commands were submitted.
void note_whole_page(engine::World& w) {
    static Clock::time_point noted;
    const auto& expected = w.resource<ExpectedPage>();
    if (!expected.whole || expected.load_started == noted || !page_drawn_whole(w, expected)) return;
    noted = expected.load_started;
    const auto now = Clock::now();
    const int load = ++watch.shown;
    std::printf("load %d: %.1f %.1f\n", load, ms(expected.load_started, now), ms(watch.spawned, now));
    std::fflush(stdout);
    if (load >= watch.loads) std::_Exit(0);
    watch.reload = true;
    (void)watch.proxy.send_wake();
}

int run_child(const std::filesystem::path& file, std::uint64_t page, int loads, double spawned_ms) {
    watch.file = file;
    watch.page = page;
    watch.loads = loads;
    watch.spawned = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(spawned_ms)));
    const std::string path = file.string();
    const char* argv[] = {"nimbrel", path.c_str()};
    auto app = core::app::build_app(argv);
    watch.proxy = app.world().resource<shell::EventLoopProxy>();
    app.add_systems(engine::First{}, ask_for_page);
    app.add_systems(engine::First{}, reload_when_asked);
    auto& render = render::render_app(app);
    render.with_world([](engine::World& w) { w.init_resource<ExpectedPage>(); });
    render.add_systems(render::ExtractSchedule{}, extract_expected_page);
    render.add_systems(render::RenderSet::Cleanup{}, note_whole_page);
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::minutes(2));
        std::printf("the page was not drawn whole within two minutes\n");
        std::fflush(stdout);
        std::_Exit(1);
    }).detach();
    (void)app.run();
    std::fprintf(stderr, "the program ended before the page was drawn whole\n");
    return 1;
}

// ---- the driver --------------------------------------------------------------------------------

std::string output_of(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);  // mutool prints its times there
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, std::size_t(n));
    close(pipe_fds[0]);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    return out;
}

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::ranges::sort(values);
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int run_driver(const char* self, const std::string& file, std::uint64_t page, int runs, int loads) {
    std::vector<std::vector<double>> from_request(static_cast<std::size_t>(loads)), from_start(static_cast<std::size_t>(loads));
    std::vector<double> library;
    for (int run = 0; run < runs; ++run) {
        // A data folder of the run's own: the first start of the program on this machine.
        char folder[] = "/tmp/qx_first_page.XXXXXX";
        if (mkdtemp(folder) == nullptr) return 1;
        setenv("XDG_DATA_HOME", folder, 1);
        const double spawned = ms_since_epoch(Clock::now());
        const std::string out = output_of({self, "--child", file, std::to_string(page), std::to_string(loads),
                                           std::to_string(spawned)});
        bool shown = false;
        for (std::size_t at = 0; at < out.size();) {
            const std::size_t end = std::min(out.find('\n', at), out.size());
            const std::string line = out.substr(at, end - at);
            at = end + 1;
            int load = 0;
            double request = 0, start = 0;
            if (std::sscanf(line.c_str(), "load %d: %lf %lf", &load, &request, &start) == 3 && load >= 1 && load <= loads) {
                from_request[std::size_t(load - 1)].push_back(request);
                from_start[std::size_t(load - 1)].push_back(start);
                std::printf("run %d viewer: %s\n", run + 1, line.c_str());
                shown = true;
            }
        }
        const std::string drawn = output_of({"mutool", "draw", "-s", "t", "-o", "/dev/null", file, std::to_string(page + 1)});
        if (!shown) std::printf("run %d viewer failed:\n%s", run + 1, out.c_str());
        std::filesystem::remove_all(folder);
        double total = 0;
        if (const auto at = drawn.find("total "); at != std::string::npos && std::sscanf(drawn.c_str() + at, "total %lfms", &total) == 1) {
            library.push_back(total);
            std::printf("run %d library: %.1f\n", run + 1, total);
        }
    }
    std::printf("medians over %d runs, ms: library draw (mutool draw -s t) %.1f\n", runs, median(library));
    for (int load = 0; load < loads; ++load) {
        std::printf("  load %d (%s): load start to whole page %.1f, process start to whole page %.1f\n", load + 1,
                    load == 0 ? "cold" : "warm", median(from_request[std::size_t(load)]), median(from_start[std::size_t(load)]));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "--child") {
        return run_child(args[1], std::stoull(args[2]), std::stoi(args[3]), std::stod(args[4]));
    }
    int runs = 5, loads = 1;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--runs" && i + 1 < args.size()) {
            runs = std::max(1, std::stoi(args[++i]));
        } else if (args[i] == "--loads" && i + 1 < args.size()) {
            loads = std::max(1, std::stoi(args[++i]));
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2 || std::stoull(positional[1]) == 0) {
        std::fprintf(stderr, "usage: qx_core_first_page FILE PAGE [--runs N] [--loads N]\n");
        return 2;
    }
    return run_driver(argv[0], positional[0], std::stoull(positional[1]) - 1, runs, loads);
}
