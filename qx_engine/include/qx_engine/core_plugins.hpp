#pragma once
// The framework core's own plugins: panic hook, log, task pools, and the members of the default
// plugin set whose role this framework fills elsewhere (they register nothing and keep their
// place so that a program can edit the set by role). The set itself, with the window and render
// plugins, is DefaultPlugins in the render world's plugin_groups.hpp.

#include "qx_base/panic.hpp"
#include "qx_engine/assets.hpp"
#include "qx_engine/plugin.hpp"
#include "qx_engine/task_pool.hpp"
#include "qx_engine/time.hpp"

#include <spdlog/common.h>

#include <optional>

namespace qx::engine {

// Installs a panic hook: by default one that logs "[panic] location: message" at error level
// through the default logger.
struct PanicHandlerPlugin final : Plugin {
    explicit PanicHandlerPlugin(base::PanicHook h = {}) : hook(std::move(h)) {}
    base::PanicHook hook;  // empty: the logging hook above
    void build(App& app) override;
};

// Makes the default logger write to standard error at this level.
struct LogPlugin final : Plugin {
    explicit LogPlugin(spdlog::level::level_enum l = spdlog::level::info) : level(l) {}
    spdlog::level::level_enum level;
    void build(App& app) override;
};

// Sets up the three task pools (resource TaskPools) with this budget.
struct TaskPoolPlugin final : Plugin {
    explicit TaskPoolPlugin(TaskPoolOptions o = {}, std::optional<std::size_t> n = {})
        : options(o), processors(n) {}
    TaskPoolOptions options;
    std::optional<std::size_t> processors;  // default: what the system reports
    void build(App& app) override;
};

// Members that register nothing: transforms are plain components here (no propagation),
// diagnostics and accessibility are not offered, the event loop itself turns SIGINT and SIGTERM
// into AppExit, images are plain assets, the render plugin already runs its sub-world on a thread
// of its own, and the sequential schedules have no ambiguities to suppress.
struct TransformPlugin final : Plugin {
    void build(App&) override {}
};
struct DiagnosticsPlugin final : Plugin {
    void build(App&) override {}
};
struct AccessibilityPlugin final : Plugin {
    void build(App&) override {}
};
struct TerminalCtrlCHandlerPlugin final : Plugin {
    void build(App&) override {}
};
struct ImagePlugin final : Plugin {
    void build(App&) override {}
};
struct PipelinedRenderingPlugin final : Plugin {
    void build(App&) override {}
};
struct IgnoreAmbiguitiesPlugin final : Plugin {
    void build(App&) override {}
};

// The hook PanicHandlerPlugin installs by default.
void log_panic(const base::PanicInfo& info);

}  // namespace qx::engine
