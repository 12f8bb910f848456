/*
 * Builds the App from the command line; a version request prints its line and gets an empty App
 * without any plugin.
 */
#include "build_app.hpp"

#include "app_version.hpp"
#include "cli_args.hpp"
#include "default_plugins.hpp"
#include "task_pool_budget.hpp"

#include <thread>

namespace qx::core::lib {

engine::App build_app(std::span<const char* const> argv) {
    CliArgs args = parse_cli_args(argv);
    if (args.version) {
        print_version_line();
        return engine::App::empty();
    }

    engine::App app;
    // Added ahead of the arguments and the other plugins, which is why the default group below is
    // told to leave its own out.
    app.add_plugins(engine::PanicHandlerPlugin{});
    app.insert_resource(std::move(args));

    const auto processors = std::thread::hardware_concurrency();
    app.add_plugins(engine::DefaultPlugins{}
                        .build()
                        .set(engine::TaskPoolPlugin(task_pool_budget(processors), processors))
                        .disable<engine::PanicHandlerPlugin>());
    return app;
}

}  // namespace qx::core::lib
