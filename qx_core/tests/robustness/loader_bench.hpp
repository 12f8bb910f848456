#pragma once
// load_document's state machine over a pool of one worker, its frames run on a headless GUI until
// an open is over.

#include "../support/task_pool_options.hpp"
#include "loading/document_loader.hpp"

#include "qx_engine/task_pool.hpp"
#include "qx_gui/headless_gui.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qx::core::loading {

inline constexpr auto LOADER_CEILING = std::chrono::seconds(20);  // generous: an open should not wait at all

using core::testing::async_workers;

// load_document's state machine over a pool of one worker, frames run until the open is over.
struct Loader {
    engine::TaskPools pools{async_workers(1)};
    gui::HeadlessGui gui;
    settings::RecentFiles recent;
    LoaderInputs inputs;
    DocumentLoader loader;
    std::vector<LoadToStart> started;

    explicit Loader(gui::FontSet fonts = {}, std::string family = {}) : gui(std::move(fonts), std::move(family)) {
        recent.limit = 10;
        inputs.recent = &recent;
    }
    void frame(std::optional<std::filesystem::path> request = std::nullopt) {
        std::optional<LoadDocument> action;
        if (request) action = LoadDocument{*request};
        gui.frame([&] {
            if (auto opened = loader.run(std::move(action), gui.context().imgui(), std::chrono::steady_clock::now(), inputs)) {
                started.push_back(std::move(*opened));
            }
        });
    }
    // Frames until the open task's outcome was taken; false when it never came.
    bool settle() {
        const auto end = std::chrono::steady_clock::now() + LOADER_CEILING;
        while (std::holds_alternative<load_state::Opening>(loader.state())) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frame();
        }
        frame();  // the error window's place settles
        return true;
    }
};

}  // namespace qx::core::loading
