#pragma once
// Systems: free functions (or lambdas) whose parameters the framework fetches, with their
// place in a schedule (ordering, sets, run conditions).
//
//   app.add_systems(Update{}, move_camera);                           // one system
//   app.add_systems(Update{}, system(draw).after(move_camera).run_if(resource_exists<Ui>));
//   app.add_systems(Update{}, chain(read_input, apply_input, report));  // in this order
//   app.add_systems(PostUpdate{}, system(publish).in_set<AssetEvents>());
//   app.configure_sets(PostUpdate{}, set<AssetEvents>().after<Layout>());
//
// A system's key (for before/after) is its function pointer, or the closure type of a lambda;
// its name (in messages) is its signature and address, or the closure type's name.
// Index: [System] [FunctionSystem] [Configs]

#include "qx_engine/system_param.hpp"
#include "qx_engine/type_key.hpp"

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace qx::engine {

// ---- [System] ----------------------------------------------------------------------------------

using SystemKey = const void*;  // function pointer or closure type key

class System {
public:
    virtual ~System() = default;
    virtual void initialize(World& world) = 0;      // once, before the first run
    virtual void run(World& world) = 0;             // fetch the parameters and call
    virtual bool run_condition(World& world) = 0;   // for conditions: call and return the bool
    virtual void apply_deferred(World& world) = 0;  // Commands and the like
    [[nodiscard]] const SystemMeta& meta() const { return meta_; }
    [[nodiscard]] SystemKey key() const { return key_; }
    [[nodiscard]] const std::string& name() const { return meta_.name; }

protected:
    SystemMeta meta_;
    SystemKey key_ = nullptr;
};

// ---- [FunctionSystem] --------------------------------------------------------------------------

namespace detail {
template <class F>
struct FunctionTraits : FunctionTraits<decltype(&F::operator())> {};
template <class R, class... Ps>
struct FunctionTraits<R (*)(Ps...)> {
    using Result = R;
    using Params = std::tuple<Ps...>;
};
template <class R, class... Ps>
struct FunctionTraits<R(Ps...)> : FunctionTraits<R (*)(Ps...)> {};
template <class C, class R, class... Ps>
struct FunctionTraits<R (C::*)(Ps...) const> : FunctionTraits<R (*)(Ps...)> {};
template <class C, class R, class... Ps>
struct FunctionTraits<R (C::*)(Ps...)> : FunctionTraits<R (*)(Ps...)> {};

template <class F>
std::string system_name() {
    return std::string(type_name<F>());
}
}  // namespace detail

template <class F, class Params = typename detail::FunctionTraits<F>::Params>
class FunctionSystem;

template <class F, class... Ps>
class FunctionSystem<F, std::tuple<Ps...>> final : public System {
public:
    FunctionSystem(F function, SystemKey key, std::string name) : function_(std::move(function)) {
        key_ = key;
        meta_.name = std::move(name);
    }
    void initialize(World& world) override {
        if (states_) return;
        states_.emplace(SystemParamTraits<Ps>::init(world, meta_)...);
        if constexpr ((std::is_same_v<Ps, World&> || ...)) {
            static_assert(sizeof...(Ps) == 1, "a system taking World& must take nothing else");
        }
    }
    void run(World& world) override { (void)call(world); }
    bool run_condition(World& world) override {
        if constexpr (std::is_same_v<typename detail::FunctionTraits<F>::Result, bool>) {
            return call(world);
        } else {
            QX_PANIC("system {} used as a run condition does not return bool", meta_.name);
        }
    }
    void apply_deferred(World& world) override {
        if (!states_) return;
        std::apply([&](auto&... s) { (apply_one<Ps>(world, s), ...); }, *states_);
    }

private:
    template <class P, class S>
    static void apply_one(World& world, S& state) {
        if constexpr (HasDeferred<P>) SystemParamTraits<P>::apply(world, state);
    }
    decltype(auto) call(World& world) {
        initialize(world);
        const RunContext run{meta_.last_run, world.increment_change_tick()};
        meta_.last_run = run.this_run;
        return std::apply(
            [&](auto&... s) { return function_(SystemParamTraits<Ps>::fetch(world, s, meta_, run)...); },
            *states_);
    }

    F function_;
    std::optional<std::tuple<typename SystemParamTraits<Ps>::State...>> states_;
};

// Wraps a function pointer or a lambda.
template <class F>
std::unique_ptr<System> make_system(F function) {
    if constexpr (std::is_function_v<std::remove_pointer_t<F>>) {
        auto* pointer = +function;
        using P = decltype(pointer);
        // A function pointer carries no name; its signature and address tell systems apart.
        return std::make_unique<FunctionSystem<P>>(
            pointer, reinterpret_cast<SystemKey>(pointer),
            fmt::format("{} at {}", detail::system_name<P>(), reinterpret_cast<const void*>(pointer)));
    } else {
        return std::make_unique<FunctionSystem<F>>(std::move(function), type_key<F>(),
                                                   detail::system_name<F>());
    }
}

template <class F>
SystemKey system_key_of(F function) {
    if constexpr (std::is_function_v<std::remove_pointer_t<F>>) {
        return reinterpret_cast<SystemKey>(+function);
    } else {
        return type_key<F>();
    }
}

// ---- [Configs] ---------------------------------------------------------------------------------

using SetKey = TypeKey;

struct OrderTarget {  // a system or a set that another must run before or after
    const void* key;
    bool is_set;
};

// Conditions keep state (their last run), so every system gets its own instance.
using ConditionFactory = std::function<std::unique_ptr<System>()>;

struct SystemConfig {
    std::unique_ptr<System> system;
    std::vector<OrderTarget> before;                   // this system runs before these
    std::vector<OrderTarget> after;                    // this system runs after these
    std::vector<SetKey> sets;                          // the sets it belongs to
    std::vector<std::unique_ptr<System>> conditions;   // all must hold for it to run
};

// One or more systems with their configuration; every modifier applies to each of them.
class SystemConfigs {
public:
    SystemConfigs() = default;
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, SystemConfigs>)
    SystemConfigs(F function) {  // NOLINT: implicit on purpose, so add_systems takes functions
        configs_.push_back(SystemConfig{make_system(std::move(function)), {}, {}, {}, {}});
    }

    template <class F>
    SystemConfigs&& before(F function) && {
        for (auto& c : configs_) c.before.push_back({system_key_of(function), false});
        return std::move(*this);
    }
    template <class F>
    SystemConfigs&& after(F function) && {
        for (auto& c : configs_) c.after.push_back({system_key_of(function), false});
        return std::move(*this);
    }
    template <class S>
    SystemConfigs&& before_set() && {
        for (auto& c : configs_) c.before.push_back({type_key<S>(), true});
        return std::move(*this);
    }
    template <class S>
    SystemConfigs&& after_set() && {
        for (auto& c : configs_) c.after.push_back({type_key<S>(), true});
        return std::move(*this);
    }
    template <class S>
    SystemConfigs&& in_set() && {
        for (auto& c : configs_) c.sets.push_back(type_key<S>());
        return std::move(*this);
    }
    template <class F>
    SystemConfigs&& run_if(F condition) && {
        for (auto& c : configs_) c.conditions.push_back(make_system(condition));
        return std::move(*this);
    }
    SystemConfigs&& chain() && {  // each system after the previous one
        for (std::size_t i = 1; i < configs_.size(); ++i) {
            configs_[i].after.push_back({configs_[i - 1].system->key(), false});
        }
        return std::move(*this);
    }
    void append(SystemConfigs&& other) {
        for (auto& c : other.configs_) configs_.push_back(std::move(c));
    }
    std::vector<SystemConfig>& configs() { return configs_; }

private:
    std::vector<SystemConfig> configs_;
};

template <class F>
SystemConfigs system(F function) {  // start a configuration for one system
    return SystemConfigs(std::move(function));
}

template <class... Fs>
SystemConfigs systems(Fs... functions) {  // several systems, unordered
    SystemConfigs all;
    (all.append(SystemConfigs(std::move(functions))), ...);
    return all;
}

template <class... Fs>
SystemConfigs chain(Fs... functions) {  // several systems, each after the previous
    return systems(std::move(functions)...).chain();
}

// A set's configuration: ordering against other sets or systems, and run conditions for its
// members.
struct SetConfig {
    SetKey set;
    std::vector<OrderTarget> runs_before;
    std::vector<OrderTarget> runs_after;
    std::vector<ConditionFactory> conditions;  // each member gets its own instance
    std::string name;

    template <class S>
    SetConfig&& before() && {
        runs_before.push_back({type_key<S>(), true});
        return std::move(*this);
    }
    template <class S>
    SetConfig&& after() && {
        runs_after.push_back({type_key<S>(), true});
        return std::move(*this);
    }
    template <class F>
    SetConfig&& before_system(F function) && {
        runs_before.push_back({system_key_of(function), false});
        return std::move(*this);
    }
    template <class F>
    SetConfig&& after_system(F function) && {
        runs_after.push_back({system_key_of(function), false});
        return std::move(*this);
    }
    template <class F>
    SetConfig&& run_if(F condition) && {
        conditions.push_back([condition] { return make_system(condition); });
        return std::move(*this);
    }
};

template <class S>
SetConfig set() {  // start a configuration for the set type S
    return SetConfig{type_key<S>(), {}, {}, {}, std::string(type_name<S>())};
}

// Common run conditions.
template <class T>
bool resource_exists(std::optional<Res<T>> resource) {
    return resource.has_value();
}
template <class T>
bool resource_changed(std::optional<Res<T>> resource) {  // changed since the condition last ran
    return resource && resource->is_changed();
}

}  // namespace qx::engine
