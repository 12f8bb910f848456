/*
 * Drives the app from SDL's event queue. Each turn picks an update mode, waits if that mode asks
 * for it, passes the queued events through dispatch into the world, runs one update and then
 * closes windows whose entities went. Proxies on other threads push user events into the same
 * queue, which is how they end a wait. The channel's mutex and open flag tie those pushes to the
 * loop's lifetime.
 */
#include "qx_shell/window/event_loop.hpp"

#include "qx_engine/query.hpp"
#include "qx_engine/sub_app_hooks.hpp"
#include "qx_shell/input/input_events.hpp"
#include "qx_shell/window/sdl_event_listeners.hpp"
#include "qx_shell/window/sdl_windows.hpp"
#include "qx_shell/window/window.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <algorithm>

namespace qx::shell {

// ---- proxy --------------------------------------------------------------------------------------

EventLoopProxy::EventLoopProxy() : channel_(std::make_shared<Channel>()) {}

// The lock covers both the test of open and the push, so once the loop has set open to false under
// the same mutex, no push can still be on its way to SDL. Only events SDL accepted are counted in
// sent; a filtered or failed push returns false.
bool EventLoopProxy::push(std::int32_t code) const {
    std::lock_guard lock(channel_->mutex);
    if (!channel_->open) return false;
    SDL_Event event{};
    event.type = channel_->event_type;
    event.user.code = code;
    if (SDL_PushEvent(&event) != 1) return false;
    channel_->sent.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool EventLoopProxy::send_wake() const { return push(static_cast<std::int32_t>(WakeCode::Wake)); }
bool EventLoopProxy::request_redraw() const { return push(static_cast<std::int32_t>(WakeCode::Redraw)); }

// ---- the loop -----------------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// An event type that was not registered in the world is dropped, so the loop also runs without the
// plugin that adds it.
template <class T>
void send(engine::World& world, T event) {
    if (auto* events = world.get_resource_mut<engine::Events<T>>()) events->send(std::move(event));
}

// Starts true so that the first turn updates at once, even in a reactive mode.
struct LoopState {
    bool redraw = true;  // run the next update without waiting
};

// Turns one SDL event into the framework's; true when it wakes the loop in this update mode.
bool dispatch(engine::World& world, SdlWindows& windows, const SDL_Event& e, const UpdateMode& mode,
              std::uint32_t wake_type, LoopState& state) {
    // Input that belongs to no known window is still sent, with an entity of all-ones bits in
    // place of the window.
    auto window_of = [&](std::uint32_t id) { return windows.entity_of(id).value_or(engine::Entity{UINT32_MAX, UINT32_MAX}); };
    // Wake-ups are the loop's own signal and return before the listeners are called.
    if (e.type == wake_type) {
        if (e.user.code == static_cast<std::int32_t>(WakeCode::Redraw)) state.redraw = true;
        return mode.react_to_user_events;
    }
    if (auto* listeners = world.get_resource_mut<SdlEventListeners>()) {
        for (const auto& listener : listeners->listeners) listener(world, e);
    }
    switch (e.type) {
        // The exit is only sent as an event: this turn's update still runs before the loop asks
        // should_exit. It ends the wait in every mode.
        case SDL_QUIT: send(world, engine::AppExit::success()); return true;
        case SDL_WINDOWEVENT: {
            // Events for a window that is not in the store are dropped and do not end the wait.
            const auto found = windows.entity_of(e.window.windowID);
            if (!found) return false;
            const engine::Entity entity = *found;
            SDL_Window* native = windows.get(entity);
            if (auto* placement = world.get<WindowPlacement>(entity)) track_placement(*placement, native, e.window.event);
            Window* record = world.get<Window>(entity);
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: send(world, WindowCloseRequested{entity}); break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    if (record) {
                        int w = 0, h = 0;
                        SDL_Vulkan_GetDrawableSize(native, &w, &h);
                        record->resolution.physical_width = static_cast<std::uint32_t>(std::max(w, 0));
                        record->resolution.physical_height = static_cast<std::uint32_t>(std::max(h, 0));
                        // Marks the platform's new size as already applied. Without this,
                        // apply_changes would take the user's resize for a change by the program
                        // and push it back to the native window. The focus and maximized cases
                        // below do the same.
                        windows.note_applied(entity, *record);
                        send(world, WindowResized{entity, record->physical_width(), record->physical_height()});
                    }
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_FOCUS_LOST: {
                    const bool focused = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                    if (record) {
                        record->focused = focused;
                        windows.note_applied(entity, *record);
                    }
                    send(world, WindowFocused{entity, focused});
                    break;
                }
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_RESTORED:
                    if (record) {
                        record->maximized = (SDL_GetWindowFlags(native) & SDL_WINDOW_MAXIMIZED) != 0;
                        windows.note_applied(entity, *record);
                    }
                    break;
                case SDL_WINDOWEVENT_LEAVE: send(world, CursorLeft{entity}); break;
                case SDL_WINDOWEVENT_EXPOSED: state.redraw = true; break;
                default: break;
            }
            return mode.react_to_window_events;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // SDL reports key repeat as further SDL_KEYDOWN events, so a repeat goes out as
            // Pressed with repeat set.
            send(world, KeyboardInput{key_code_from_scancode(e.key.keysym.scancode), NativeKeyCode{},
                                      e.type == SDL_KEYDOWN ? ButtonState::Pressed : ButtonState::Released,
                                      e.key.repeat != 0, window_of(e.key.windowID)});
            return mode.react_to_window_events;
        case SDL_TEXTINPUT: send(world, TextInput{e.text.text, window_of(e.text.windowID)}); return mode.react_to_window_events;
        case SDL_MOUSEMOTION:
            send(world, CursorMoved{window_of(e.motion.windowID), static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
            return mode.react_to_window_events;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            send(world, MouseButtonInput{mouse_button_from_sdl(e.button.button),
                                         e.type == SDL_MOUSEBUTTONDOWN ? ButtonState::Pressed : ButtonState::Released,
                                         window_of(e.button.windowID)});
            return mode.react_to_window_events;
        case SDL_MOUSEWHEEL: {
            // With flipped (natural) scrolling SDL reports opposite signs; a preciseY of -1.5
            // becomes 1.5 here, so positive y keeps its meaning.
            const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            // SDL2 reports wheels in notches (fractions for smooth wheels); it has no pixel unit.
            send(world, MouseWheel{MouseScrollUnit::Line, e.wheel.preciseX * flip, e.wheel.preciseY * flip,
                                   window_of(e.wheel.windowID)});
            return mode.react_to_window_events;
        }
        case SDL_DROPFILE:
            if (e.drop.file) {
                send(world, FileDragAndDrop{e.drop.file, window_of(e.drop.windowID)});
                // SDL leaves the path's buffer to the receiver. The event holds its own
                // std::string copy, so the buffer can go now.
                SDL_free(e.drop.file);
            }
            return mode.react_to_window_events;
        case SDL_DROPTEXT:
            // Dropped text is not passed on, but its buffer still has to be freed.
            if (e.drop.file) SDL_free(e.drop.file);
            return mode.react_to_window_events;
        case SDL_DISPLAYEVENT: sync_monitors(world); return mode.react_to_device_events;
        default: return mode.react_to_device_events;
    }
}

// One focused window is enough for the focused mode; with no windows at all the unfocused mode
// applies.
UpdateMode current_mode(engine::World& world) {
    const auto& settings = world.resource<WindowUpdateSettings>();
    bool focused = false;
    for (auto [window] : engine::Query<const Window&>(world)) focused = focused || window.focused;
    return focused ? settings.focused_mode : settings.unfocused_mode;
}

}  // namespace

engine::AppExit run_event_loop(engine::App& app) {
    engine::World& world = app.world();
    world.resource_mut<SdlWindows>().create_windows(world);
    const auto channel = world.resource<EventLoopProxy>().channel();
    LoopState state;
    auto last_update = Clock::now();
    while (true) {
        auto& windows = world.resource_mut<SdlWindows>();
        // Read once per turn, so a focus change during the wait affects the mode only from the
        // next turn.
        const UpdateMode mode = current_mode(world);
        SDL_Event event;
        if (!state.redraw && mode.kind == UpdateMode::Kind::Reactive) {
            while (true) {
                int timeout = -1;
                // Tested first because adding milliseconds::max() to a time point would overflow.
                if (!mode.waits_forever()) {
                    // Counted from the last update, so events that do not wake the loop do not
                    // prolong the wait: with a 5 s wait, an ignored event after 2 s leaves 3000
                    // ms.
                    const auto due = last_update + mode.wait;
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
                    if (left <= 0) break;
                    timeout = static_cast<int>(std::min<long long>(left, INT32_MAX));
                }
                const int got = timeout < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout);
                if (!got) {
                    if (timeout < 0) break;  // an error: do not spin
                    continue;                // the time-out: the check above ends the wait
                }
                // An event that does not end the wait has still been sent to the world, and the
                // next update finds it there.
                if (dispatch(world, windows, event, mode, channel->event_type, state)) break;
            }
        }
        while (SDL_PollEvent(&event)) dispatch(world, windows, event, mode, channel->event_type, state);

        state.redraw = false;
        // Taken before the update, so the update's own time counts towards the wait: after a 30 ms
        // update, a 100 ms wait has 70 ms left.
        last_update = Clock::now();
        engine::update_with_sub_apps(app);
        // Runs after the sub-apps' turn, because the render side must let go of a window before it
        // is closed.
        world.resource_mut<SdlWindows>().destroy_pending();
        if (const auto* redraws = world.get_resource<engine::Events<RequestRedraw>>()) {
            state.redraw = !redraws->current().empty();
        }
        if (auto exit = app.should_exit()) {
            {
                // Closed before the exit hooks: a push in progress finishes first, and later ones
                // return false instead of reaching SDL during shutdown.
                std::lock_guard lock(channel->mutex);
                channel->open = false;
            }
            engine::run_exit_hooks(app);
            // Closes windows still queued once the hooks have run, as no further turn will do it.
            world.resource_mut<SdlWindows>().destroy_pending();
            return *exit;
        }
    }
}

}  // namespace qx::shell
