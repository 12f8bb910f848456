#pragma once
// Action<T>: a resource holding at most one pending command of type T.
//
// A sender stores its value, replacing one still pending (the last sender in a frame wins); the
// handler takes it, leaving the slot empty. There is no queue. A command without data is a
// pending flag. Senders run in Update and UiSchedule, handlers in HandleActions.
//
//   init_action<ToggleFullscreen>(app);                // creates the slot unless it exists
//   actions->send(ToggleFullscreen{});                 // ResMut<Action<ToggleFullscreen>>
//   if (auto request = actions->take()) { ... }        // in the handler

#include "qx_engine/app.hpp"

#include <optional>
#include <utility>

namespace qx::core::utils {

template <class T>
struct Action {
    std::optional<T> value;  // none: nothing pending

    void send(T command) { value = std::move(command); }
    std::optional<T> take() { return std::exchange(value, std::nullopt); }
    [[nodiscard]] bool is_pending() const { return value.has_value(); }
};

// Inserts an empty Action<T> only when the resource is absent (a pending value survives).
template <class T>
void init_action(engine::App& app) {
    if (!app.world().contains_resource<Action<T>>()) app.insert_resource(Action<T>{});
}

}  // namespace qx::core::utils
