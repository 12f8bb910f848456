/*
 * Installs the panic hook, the default logger and the task pools, and configures the asset event
 * set in PostUpdate.
 */
#include "qx_engine/core_plugins.hpp"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <thread>

namespace qx::engine {

void log_panic(const base::PanicInfo& info) {
    spdlog::error("[panic] {}: {}", base::format_location(info.location), info.message);
}

// A hook given to the plugin wins; without one, panics are logged through log_panic.
void PanicHandlerPlugin::build(App&) { base::set_panic_hook(hook ? hook : base::PanicHook(log_panic)); }

void LogPlugin::build(App&) {
    auto logger = std::make_shared<spdlog::logger>(
        "nimbrel", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    // The level is set before the logger becomes spdlog's process-wide default.
    logger->set_level(level);
    spdlog::set_default_logger(std::move(logger));
}

void TaskPoolPlugin::build(App& app) {
    app.insert_resource(TaskPools(options, processors.value_or(std::thread::hardware_concurrency())));
}

void AssetPlugin::build(App& app) {
    app.configure_sets(PostUpdate{}, set<AssetEvents>());
}

}  // namespace qx::engine
