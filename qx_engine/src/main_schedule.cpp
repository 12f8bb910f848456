#include "qx_engine/main_schedule.hpp"

namespace qx::engine {

void RunMainSchedules::operator()(World& world) {
    auto run_list = [&](bool startup) {
        const auto* order = world.get_resource<MainScheduleOrder>();
        if (!order) return;
        // Copy: a schedule may replace the order while it runs; the change applies next time.
        const auto list = startup ? order->startup_labels : order->labels;
        for (const auto& label : list) run_schedule(world, label);
    };
    if (!started_) {
        started_ = true;
        run_list(true);
    }
    run_list(false);
}

}  // namespace qx::engine
