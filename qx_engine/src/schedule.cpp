/*
 * Turns declared ordering into a run order and runs systems by it. Adding systems, configuring
 * sets or merging only collects data and marks the schedule dirty; the next run or name listing
 * then rebuilds the order and the set conditions. A run makes two passes over that order, first
 * the systems, then their deferred work. Schedules owns one schedule per label key, and
 * run_schedule lifts it out of the world while it runs and returns it afterwards.
 */
#include "qx_engine/schedule.hpp"

#include <fmt/format.h>

#include <functional>
#include <queue>

namespace qx::engine {

void Schedule::add_systems(SystemConfigs&& configs) {
    for (auto& config : configs.configs()) nodes_.push_back(Node{std::move(config), {}});
    dirty_ = true;
}

void Schedule::configure_set(SetConfig&& config) {
    // try_emplace leaves its arguments untouched when the key already exists, so config can still
    // be read below despite the std::move.
    auto [it, inserted] = sets_.try_emplace(config.set, std::move(config));
    if (!inserted) {
        auto& existing = it->second;
        for (auto& t : config.runs_before) existing.runs_before.push_back(t);
        for (auto& t : config.runs_after) existing.runs_after.push_back(t);
        for (auto& c : config.conditions) existing.conditions.push_back(std::move(c));
    }
    dirty_ = true;
}

void Schedule::merge(Schedule&& other) {
    for (auto& node : other.nodes_) nodes_.push_back(std::move(node));
    for (auto& [key, config] : other.sets_) configure_set(std::move(config));
    dirty_ = true;
}

void Schedule::build() {
    const std::size_t n = nodes_.size();
    // Which nodes a system key or a set key names.
    std::unordered_map<const void*, std::vector<std::size_t>> by_system;
    std::unordered_map<const void*, std::vector<std::size_t>> by_set;
    for (std::size_t i = 0; i < n; ++i) {
        by_system[nodes_[i].config.system->key()].push_back(i);
        for (SetKey s : nodes_[i].config.sets) by_set[s].push_back(i);
    }
    auto targets = [&](const OrderTarget& t) -> const std::vector<std::size_t>& {
        // A target that names nothing in this schedule yields an empty list, so its constraint has
        // no effect. The list is static because the lambda returns a reference.
        static const std::vector<std::size_t> none;
        auto& map = t.is_set ? by_set : by_system;
        auto it = map.find(t.key);
        return it == map.end() ? none : it->second;
    };

    std::vector<std::vector<std::size_t>> successors(n);
    std::vector<std::size_t> in_degree(n, 0);
    auto edge = [&](std::size_t from, std::size_t to) {
        // A system ordered against a set it belongs to would otherwise wait for itself and count
        // as a cycle.
        if (from == to) return;
        // A pair ordered twice is recorded twice in both places, so the decrements during the sort
        // still bring the count to zero.
        successors[from].push_back(to);
        ++in_degree[to];
    };
    for (std::size_t i = 0; i < n; ++i) {
        for (auto& t : nodes_[i].config.before) for (auto j : targets(t)) edge(i, j);
        for (auto& t : nodes_[i].config.after) for (auto j : targets(t)) edge(j, i);
    }
    for (auto& [key, config] : sets_) {
        auto members = by_set.find(key);
        if (members == by_set.end()) continue;
        for (auto m : members->second) {
            for (auto& t : config.runs_before) for (auto j : targets(t)) edge(m, j);
            for (auto& t : config.runs_after) for (auto j : targets(t)) edge(j, m);
        }
    }

    // Kahn's algorithm; among ready systems the earliest added goes first.
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
    for (std::size_t i = 0; i < n; ++i) if (in_degree[i] == 0) ready.push(i);
    order_.clear();
    while (!ready.empty()) {
        const auto i = ready.top();
        ready.pop();
        order_.push_back(i);
        for (auto j : successors[i]) if (--in_degree[j] == 0) ready.push(j);
    }
    if (order_.size() != n) {
        std::string cycle;
        // Systems on a cycle never reach in-degree zero, and neither do those that must run after
        // one, so the message can name systems outside the cycle itself.
        for (std::size_t i = 0; i < n; ++i) {
            if (in_degree[i] > 0) cycle += fmt::format("{}{}", cycle.empty() ? "" : ", ", nodes_[i].config.system->name());
        }
        QX_PANIC("schedule {} has an ordering cycle among: {}", label_.name, cycle);
    }

    for (auto& node : nodes_) {
        node.set_conditions.clear();
        for (SetKey s : node.config.sets) {
            auto it = sets_.find(s);
            if (it == sets_.end()) continue;
            // Factories are called once per member system, so each member evaluates the set's
            // conditions for itself. The clear above keeps a rebuild from adding them a second
            // time.
            for (auto& factory : it->second.conditions) node.set_conditions.push_back(factory());
        }
    }
    dirty_ = false;
}

std::vector<std::string> Schedule::ordered_system_names() {
    if (dirty_) build();
    std::vector<std::string> names;
    for (auto i : order_) names.push_back(nodes_[i].config.system->name());
    return names;
}

void Schedule::run(World& world) {
    if (dirty_) build();
    for (auto i : order_) {
        auto& node = nodes_[i];
        bool allowed = true;
        // The condition stands left of && so that it runs even after an earlier one said no.
        // Swapping the operands would skip the remaining conditions.
        for (auto& c : node.set_conditions) allowed = c->run_condition(world) && allowed;
        for (auto& c : node.config.conditions) allowed = c->run_condition(world) && allowed;
        if (allowed) node.config.system->run(world);
    }
    // Deferred work is applied only after the last system has run, and also for systems whose
    // conditions held them back this time.
    for (auto i : order_) {
        auto& node = nodes_[i];
        for (auto& c : node.set_conditions) c->apply_deferred(world);
        for (auto& c : node.config.conditions) c->apply_deferred(world);
        node.config.system->apply_deferred(world);
    }
}

Schedule& Schedules::entry(ScheduleLabel label) {
    auto& slot = schedules_[label.key];
    if (!slot) slot = std::make_unique<Schedule>(label);
    return *slot;
}

Schedule* Schedules::get(ScheduleLabel label) {
    auto it = schedules_.find(label.key);
    return it == schedules_.end() ? nullptr : it->second.get();
}

bool Schedules::contains(ScheduleLabel label) const { return schedules_.contains(label.key); }

std::unique_ptr<Schedule> Schedules::take(ScheduleLabel label) {
    auto it = schedules_.find(label.key);
    if (it == schedules_.end()) return nullptr;
    auto schedule = std::move(it->second);
    schedules_.erase(it);
    return schedule;
}

void Schedules::put_back(std::unique_ptr<Schedule> schedule) {
    auto& slot = schedules_[schedule->label().key];
    // A schedule may have been created under this label while this one was out, for example by a
    // system adding to it during the run. Its contents are appended rather than lost, and the
    // merge forces a rebuild.
    if (slot) schedule->merge(std::move(*slot));
    slot = std::move(schedule);
}

bool run_schedule(World& world, ScheduleLabel label) {
    auto* schedules = world.get_resource_mut<Schedules>();
    if (!schedules) return false;
    // With the schedule out of the map, systems can change Schedules during the run. Running the
    // same label from within finds no entry and returns false, unless one was added meanwhile.
    auto schedule = schedules->take(label);
    if (!schedule) return false;
    schedule->run(world);
    // The resource is looked up again because systems may have changed the world's resources since
    // the first lookup.
    world.resource_mut<Schedules>().put_back(std::move(schedule));
    return true;
}

}  // namespace qx::engine
