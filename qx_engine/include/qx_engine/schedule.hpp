#pragma once
// Schedules: ordered lists of systems, one per label type, created on first use.
//
// A schedule runs its systems one after another on the calling thread (a sequential executor),
// in an order that honours every before/after edge (directly or through sets) and otherwise keeps
// the order in which systems were added. A system whose run conditions are not all true is
// skipped. After the last system, the deferred work of every system (Commands) is applied in
// system order.

#include "qx_engine/system.hpp"
#include "qx_engine/world.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qx::engine {

struct ScheduleLabel {
    TypeKey key;            // the label type's key
    std::string_view name;  // the label type's name
    friend bool operator==(const ScheduleLabel& a, const ScheduleLabel& b) { return a.key == b.key; }
};

template <class L>
ScheduleLabel label_of() {  // the label of schedule type L
    return {type_key<L>(), type_name<L>()};
}

class Schedule {
public:
    explicit Schedule(ScheduleLabel label) : label_(label) {}
    void add_systems(SystemConfigs&& configs);  // appends; the order is rebuilt on the next run
    void configure_set(SetConfig&& config);     // merges with an earlier configuration of the set
    void run(World& world);                     // runs the systems, then applies deferred work
    void merge(Schedule&& other);               // takes other's systems and set configurations
    [[nodiscard]] std::size_t system_count() const { return nodes_.size(); }
    [[nodiscard]] ScheduleLabel label() const { return label_; }
    std::vector<std::string> ordered_system_names();  // the run order (builds it when needed)

private:
    struct Node {
        SystemConfig config;
        std::vector<std::unique_ptr<System>> set_conditions;  // instances of its sets' conditions
    };
    void build();

    ScheduleLabel label_;
    std::vector<Node> nodes_;
    std::map<SetKey, SetConfig> sets_;
    std::vector<std::size_t> order_;
    bool dirty_ = true;
};

// Resource: every schedule of the world by label.
class Schedules {
public:
    Schedule& entry(ScheduleLabel label);               // creates the schedule when missing
    Schedule* get(ScheduleLabel label);                 // null when missing
    [[nodiscard]] bool contains(ScheduleLabel label) const;
    std::unique_ptr<Schedule> take(ScheduleLabel label);   // removes it while it runs
    void put_back(std::unique_ptr<Schedule> schedule);      // merges systems added meanwhile

private:
    std::unordered_map<TypeKey, std::unique_ptr<Schedule>> schedules_;
};

// Runs the schedule of this label; false (and nothing happens) when the world has none.
bool run_schedule(World& world, ScheduleLabel label);

template <class L>
bool run_schedule(World& world) {
    return run_schedule(world, label_of<L>());
}

}  // namespace qx::engine
