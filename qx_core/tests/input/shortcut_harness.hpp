#pragma once
// An App with the framework's input plugin and KeybindingPlugin, no window and no GUI: keys and
// mouse buttons arrive as input events, each frame is one app update at a time the test sets,
// the GUI input mask is the test's, and the redraw requests of each frame are counted.

#include "keybinding_commands.hpp"

#include "app/vitrel_app_plugin.hpp"
#include "document/document.hpp"
#include "input/keybinding_matching.hpp"
#include "input/keybinding_plugin.hpp"
#include "qx_engine/app.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_engine/time.hpp"
#include "qx_shell/input/input_plugin.hpp"
#include "qx_shell/window/window.hpp"
#include "settings/app_settings.hpp"
#include "ui/input_state.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace qx::core::testing {

struct RedrawCount {
    int value = 0;
};

inline void count_redraws(engine::EventReader<shell::RequestRedraw> events, engine::ResMut<RedrawCount> count) {
    for ([[maybe_unused]] const auto& event : events.read()) ++count->value;
}

struct ShortcutHarness {
    engine::App app;
    engine::Time::Clock::time_point now = engine::Time::Clock::now();

    ShortcutHarness() {
        app.insert_resource(app::vitrel_schedule_order());
        app.insert_resource(settings::AppSettings{});
        app.init_resource<ui::GuiInputMask>();
        app.init_resource<RedrawCount>();
        app.add_plugins(shell::InputPlugin{});
        add_keybinding_targets(app);
        app.add_plugins(input::KeybindingPlugin{});
        app.add_systems(engine::Last{}, count_redraws);
        time().update_with_instant(now);
    }

    settings::AppSettings& settings() { return app.world().resource_mut<settings::AppSettings>(); }
    ui::GuiInputMask& mask() { return app.world().resource_mut<ui::GuiInputMask>(); }
    engine::Time& time() { return app.world().resource_mut<engine::Time>(); }
    const shell::ButtonInput<shell::KeyCode>& keys() { return app.world().resource<shell::ButtonInput<shell::KeyCode>>(); }
    const shell::ButtonInput<shell::MouseButton>& mouse() {
        return app.world().resource<shell::ButtonInput<shell::MouseButton>>();
    }
    template <class T>
    utils::Action<T>& action() { return app.world().resource_mut<utils::Action<T>>(); }

    // A Document of `pages` pages (none: page count unknown yet) at `path`, on page `current`.
    document::Document& open_document(std::uint64_t pages, std::uint64_t current = 0, std::string path = "a.pdf") {
        document::Document doc;
        doc.page_progress = capture::make_page_progress(pages);
        doc.page_count_value = pages;
        doc.current_page = current;
        doc.document_path = path;
        return app.world().insert_resource(std::move(doc));
    }
    document::Document& document() { return app.world().resource_mut<document::Document>(); }

    template <class E>
    void send(E event) { app.world().resource_mut<engine::Events<E>>().send(std::move(event)); }
    void key(shell::KeyCode key, shell::ButtonState state, bool repeat = false) {
        send(shell::KeyboardInput{key, {}, state, repeat, {}});
    }
    void down(shell::KeyCode k) { key(k, shell::ButtonState::Pressed); }
    void up(shell::KeyCode k) { key(k, shell::ButtonState::Released); }
    void repeat(shell::KeyCode k) { key(k, shell::ButtonState::Pressed, true); }
    void down(shell::MouseButton b) { send(shell::MouseButtonInput{b, shell::ButtonState::Pressed, {}}); }
    void up(shell::MouseButton b) { send(shell::MouseButtonInput{b, shell::ButtonState::Released, {}}); }
    void focus_lost() { send(shell::WindowFocused{{}, false}); }

    // The modifier keys of a binding (left ones) and then its button go down.
    void press(const settings::Keybinding& binding) {
        using shell::KeyCode;
        if (binding.control) down(KeyCode::ControlLeft);
        if (binding.alt) down(KeyCode::AltLeft);
        if (binding.shift) down(KeyCode::ShiftLeft);
        if (binding.mac_cmd) down(KeyCode::SuperLeft);
        std::visit([&](const auto& input) { down_input(input); }, input::keybinding_button_input(binding.button));
    }
    void down_input(const input::KeyInput& k) { down(k.key); }
    void down_input(const shell::MouseButton& b) { down(b); }
    // Every held key and button comes up.
    void release_all() {
        for (shell::KeyCode k : std::vector(keys().get_pressed().begin(), keys().get_pressed().end())) up(k);
        for (shell::MouseButton b : std::vector(mouse().get_pressed().begin(), mouse().get_pressed().end())) up(b);
    }

    // One frame lasting `seconds` since the last: its redraw requests.
    int frame(double seconds = 1.0 / 64) {
        now += std::chrono::duration_cast<engine::Time::Clock::duration>(std::chrono::duration<double>(seconds));
        time().update_with_instant(now);
        app.world().resource_mut<RedrawCount>().value = 0;
        app.update();
        return app.world().resource<RedrawCount>().value;
    }

    // The names of the pending commands, which are taken.
    std::vector<std::string> take_pending() {
        std::vector<std::string> names;
        std::apply([&](auto... named) { (take_into<typename decltype(named)::Type>(named.name, names), ...); },
                   KEYBINDING_COMMANDS);
        return names;
    }
    template <class T>
    void take_into(const char* name, std::vector<std::string>& names) {
        if (action<T>().take()) names.emplace_back(name);
    }
};

}  // namespace qx::core::testing
