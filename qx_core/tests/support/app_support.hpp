#pragma once
// Helpers of the app tests: a world with one primary window (no native window), and running a
// single system in it.

#include "qx_engine/app.hpp"
#include "qx_engine/query.hpp"
#include "qx_engine/schedule.hpp"
#include "qx_shell/window/window.hpp"
#include "test_support.hpp"

namespace qx::core::testing {

// The data folder of this test process: a temporary XDG_DATA_HOME set before any test reads the
// (once computed) data paths.
const std::filesystem::path& test_data_home();

struct AppTestLabel {};

// Runs the systems once in `app`'s world (commands applied afterwards).
inline void run_systems(engine::App& app, engine::SystemConfigs systems) {
    engine::Schedule schedule(engine::label_of<AppTestLabel>());
    schedule.add_systems(std::move(systems));
    schedule.run(app.world());
}

inline engine::Entity spawn_primary_window(engine::App& app, shell::Window window = {},
                                           shell::WindowPlacement placement = {}) {
    return app.world().spawn(std::move(window), std::move(placement), shell::PrimaryWindow{});
}

inline shell::Window& primary_record(engine::App& app) {
    auto row = engine::Query<shell::Window&, engine::With<shell::PrimaryWindow>>(app.world()).single();
    QX_ASSERT(row.has_value(), "no primary window");
    return std::get<0>(*row);
}

}  // namespace qx::core::testing
