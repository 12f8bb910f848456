#pragma once
// The main schedule and its order: `Main` runs the start-up schedules once, before the first
// frame, then the frame schedules, every update. Labels whose schedule does not exist are skipped.

#include "qx_engine/schedule.hpp"

#include <vector>

namespace qx::engine {

struct Main {};         // runs the two lists below
struct PreStartup {};   // start-up, once
struct Startup {};      //
struct PostStartup {};  //
struct First {};        // every frame: time, frame-start bookkeeping, event buffers
struct PreUpdate {};    //
struct Update {};       // the frame's main work
struct PostUpdate {};   // reactions to the frame's work, asset events
struct Last {};         // frame end: frame counter

template <class... Ls>
std::vector<ScheduleLabel> schedule_labels() {  // schedule_labels<First, Update>() -> their labels in order
    return {label_of<Ls>()...};
}

// Resource: what `Main` runs, replaceable as a whole.
struct MainScheduleOrder {
    std::vector<ScheduleLabel> startup_labels = schedule_labels<PreStartup, Startup, PostStartup>();
    std::vector<ScheduleLabel> labels = schedule_labels<First, PreUpdate, Update, PostUpdate, Last>();

    void set_startup_labels(std::vector<ScheduleLabel> list) { startup_labels = std::move(list); }
    void set_labels(std::vector<ScheduleLabel> list) { labels = std::move(list); }
};

// The system of the `Main` schedule (exclusive: it runs other schedules).
class RunMainSchedules {
public:
    void operator()(World& world);

private:
    bool started_ = false;
};

}  // namespace qx::engine
