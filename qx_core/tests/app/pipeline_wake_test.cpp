// An idle reactive loop wakes when a background pipeline compilation ends, failed or not: the
// render wrapper hands the renderer a wake-up through the event loop's proxy. Runs in a child
// process (SDL and the GPU device stay out of the test process); a loop that never wakes is
// killed at the time-out.

#include "app/render_plugin_wrapper.hpp"
#include "app_support.hpp"
#include "qx_engine/core_plugins.hpp"
#include "qx_render/render_plugin.hpp"
#include "qx_shell/window/event_loop.hpp"
#include "qx_shell/window/window_plugin.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace qx::core::app {
namespace {

using namespace std::chrono_literals;

constexpr const char* BROKEN = "#version 450\nlayout(local_size_x = 1) in;\nvoid main() { uint x = missing; }\n";
constexpr const char* GOOD = "#version 450\nlayout(local_size_x = 1) in;\nvoid main() {}\n";

// Each phase queues one pipeline; the update that sees it done moves on. Ends the run after the
// last phase.
struct Phases {
    std::vector<const char*> shaders{BROKEN, GOOD};
    std::size_t at = 0;
    std::optional<gpu::CachedComputePipelineId> pending;
    std::vector<gpu::PipelineStatus> seen;
};

void drive(engine::World& world) {
    auto& phases = world.resource_mut<Phases>();
    auto cache = world.resource<render::RenderPipelineCache>().cache;
    if (phases.pending) {
        const auto status = cache->status(*phases.pending);
        if (status == gpu::PipelineStatus::Creating) return;
        phases.seen.push_back(status);
        phases.pending.reset();
        ++phases.at;
    }
    if (phases.at == phases.shaders.size()) {
        world.resource_mut<engine::Events<engine::AppExit>>().send(engine::AppExit::success());
        return;
    }
    // Each update only comes from an event or a wake-up: the one that sees the result must come
    // from the compilation's own wake-up, as nothing else happens to the hidden window.
    auto source = std::make_shared<const gpu::ShaderSource>(gpu::ShaderSource{"wake.glsl", phases.shaders[phases.at]});
    phases.pending = cache->queue_compute_pipeline({"wake", {}, {source, "main", {}}});
}

int run_child() {
    engine::App app;
    const auto idle = shell::UpdateMode::reactive_low_power(std::chrono::milliseconds::max());
    app.insert_resource(shell::WindowUpdateSettings{idle, idle}).insert_main_thread_resource(Phases{});
    app.add_plugins(engine::TaskPoolPlugin{})
        .add_plugins(shell::WindowShellPlugin{})
        .add_plugins(RenderPluginWrapper(GpuSettings{{gpu::Backend::Vulkan}}))
        .add_plugins(shell::WindowPlugin(shell::Window{.visible = false}));
    app.add_systems(engine::Update{}, drive);
    const engine::AppExit exit = app.run();
    const auto& seen = app.world().resource<Phases>().seen;
    const bool right = seen == std::vector{gpu::PipelineStatus::Failed, gpu::PipelineStatus::Ready};
    return exit.is_success() && right ? 0 : 3;
}

TEST(PipelineWake, IdleLoopWakesAfterEachBackgroundCompilationFailedOrNot) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(run_child());
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "the loop did not wake after a compilation";
        }
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the compilations did not end failed, then ready";
}

}  // namespace
}  // namespace qx::core::app
