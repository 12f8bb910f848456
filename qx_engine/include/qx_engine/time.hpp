#pragma once
// Frame time and frame count, updated by TimePlugin (in First) and FrameCountPlugin (in Last).

#include "qx_engine/plugin.hpp"

#include <chrono>
#include <cstdint>
#include <optional>

namespace qx::engine {

class Time {
public:
    using Clock = std::chrono::steady_clock;

    Time() : startup_(Clock::now()) {}
    void update() { update_with_instant(Clock::now()); }  // a new frame starts now
    void update_with_instant(Clock::time_point now);       // a new frame starts at `now`
    [[nodiscard]] std::chrono::nanoseconds delta() const { return delta_; }      // since the last frame
    [[nodiscard]] std::chrono::nanoseconds elapsed() const { return elapsed_; }  // since start-up
    [[nodiscard]] double delta_seconds() const { return std::chrono::duration<double>(delta_).count(); }
    [[nodiscard]] double elapsed_seconds() const { return std::chrono::duration<double>(elapsed_).count(); }
    [[nodiscard]] Clock::time_point startup() const { return startup_; }
    [[nodiscard]] std::optional<Clock::time_point> last_update() const { return last_update_; }

private:
    Clock::time_point startup_;
    std::optional<Clock::time_point> last_update_;
    std::chrono::nanoseconds delta_{0};
    std::chrono::nanoseconds elapsed_{0};
};

struct FrameCount {
    std::uint32_t value = 0;  // frames completed; wraps around
};

struct TimePlugin final : Plugin {
    void build(App& app) override;  // Time, updated first in every frame
};

struct FrameCountPlugin final : Plugin {
    void build(App& app) override;  // FrameCount, incremented last in every frame
};

}  // namespace qx::engine
