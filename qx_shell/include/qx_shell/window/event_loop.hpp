#pragma once
// The window shell's runner: the SDL event loop that drives an App.
//
// Each turn: wait for events as the update mode says, turn SDL's events into the framework's
// events and records, run one update (and the sub-apps' hooks), close windows whose entities
// went. Ends with the first AppExit; SIGINT and SIGTERM become AppExit::success().
//
//   WindowUpdateSettings  per focused / unfocused window: Continuous, or Reactive with a wait
//                         (std::chrono::milliseconds::max() = no time-out)
//   EventLoopProxy        any thread wakes the loop (send_wake) or asks for a redraw

#include "qx_engine/app.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qx::shell {

struct UpdateMode {
    enum class Kind : std::uint8_t { Continuous, Reactive };
    Kind kind = Kind::Continuous;
    std::chrono::milliseconds wait = std::chrono::milliseconds::max();  // Reactive only
    bool react_to_window_events = true;
    bool react_to_user_events = true;  // wake-ups through the proxy
    bool react_to_device_events = false;

    static UpdateMode continuous() { return {}; }
    static UpdateMode reactive(std::chrono::milliseconds wait) { return {Kind::Reactive, wait, true, true, true}; }
    static UpdateMode reactive_low_power(std::chrono::milliseconds wait) {
        return {Kind::Reactive, wait, true, true, false};
    }
    [[nodiscard]] bool waits_forever() const { return wait == std::chrono::milliseconds::max(); }
    friend bool operator==(const UpdateMode&, const UpdateMode&) = default;
};

struct WindowUpdateSettings {
    UpdateMode focused_mode = UpdateMode::continuous();
    UpdateMode unfocused_mode = UpdateMode::continuous();
    static WindowUpdateSettings desktop_app() {
        return {UpdateMode::reactive(std::chrono::seconds(5)), UpdateMode::reactive_low_power(std::chrono::seconds(60))};
    }
};

// Wakes the event loop from any thread. Copies share one channel; once the loop has ended,
// sends are dropped silently.
class EventLoopProxy {
public:
    EventLoopProxy();  // an unconnected proxy: sends are dropped
    bool send_wake() const;       // true when the loop will see it
    bool request_redraw() const;  // a wake that also asks for one frame at once

    // The loop's side.
    struct Channel {
        std::mutex mutex;           // guards open and the push
        bool open = false;
        std::uint32_t event_type = 0;  // SDL user event type
        std::atomic<std::uint64_t> sent{0};
    };
    explicit EventLoopProxy(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    [[nodiscard]] const std::shared_ptr<Channel>& channel() const { return channel_; }

private:
    bool push(std::int32_t code) const;
    std::shared_ptr<Channel> channel_;
};

enum class WakeCode : std::int32_t { Wake = 0, Redraw = 1 };

// The runner that the window plugin installs.
engine::AppExit run_event_loop(engine::App& app);

}  // namespace qx::shell
