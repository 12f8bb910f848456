/*
 * Keeps the clock and the frame count as resources, advanced by systems in First and Last
 * respectively.
 */
#include "qx_engine/time.hpp"

#include "qx_engine/app.hpp"

namespace qx::engine {

void Time::update_with_instant(Clock::time_point now) {
    // The first update has no predecessor and gets a zero delta, while elapsed_ already counts
    // from startup_.
    delta_ = last_update_ ? now - *last_update_ : std::chrono::nanoseconds{0};
    elapsed_ = now - startup_;
    last_update_ = now;
}

namespace {
void update_time(ResMut<Time> time) { time->update(); }
void update_frame_count(ResMut<FrameCount> count) { ++count->value; }
}  // namespace

void TimePlugin::build(App& app) {
    app.init_resource<Time>().add_systems(First{}, update_time);
}

void FrameCountPlugin::build(App& app) {
    app.init_resource<FrameCount>().add_systems(Last{}, update_frame_count);
}

}  // namespace qx::engine
