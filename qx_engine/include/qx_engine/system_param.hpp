#pragma once
// System parameters: what a system function may ask for. The framework deduces each parameter
// from its type, fetches it before every run and applies deferred work after the schedule.
//
//   Res<T>                 read a resource (panics when absent); is_changed() since the last run
//   ResMut<T>              write a resource; access through -> or * marks it changed
//   std::optional<Res<T>>  a resource that may be absent (also std::optional<ResMut<T>>)
//   Query<...>             entities with components (query.hpp)
//   Commands               deferred changes, applied at the end of the schedule
//   Local<T>               a value owned by this system, default-constructed, kept between runs
//   EventReader<T>         the events of type T this system has not read yet
//   EventWriter<T>         sends events of type T
//   MainThread             pins the system to the main thread (for native handles)
//   World&                 the whole world; such a system must take nothing else
//
// Index: [Run context] [Resources] [Local, Commands, MainThread, World] [Events] [Traits]

#include "qx_engine/commands.hpp"
#include "qx_engine/events.hpp"
#include "qx_engine/query.hpp"
#include "qx_engine/world.hpp"

#include <memory>
#include <optional>
#include <string>

namespace qx::engine {

// ---- [Run context] -----------------------------------------------------------------------------

struct SystemMeta {
    std::string name;               // the function's name, for messages
    bool main_thread_only = false;  // set by MainThread parameters
    bool exclusive = false;         // set by a World& parameter
    Tick last_run = 0;              // tick of the previous run (0 before the first)
};

struct RunContext {
    Tick last_run;  // the system's previous run
    Tick this_run;  // the tick of this run; changes made now carry it
};

// ---- [Resources] -------------------------------------------------------------------------------

template <class T>
class Res {
public:
    Res(const T* value, ChangeTicks ticks, Tick last_run)
        : value_(value), ticks_(ticks), last_run_(last_run) {}
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }
    [[nodiscard]] bool is_changed() const { return ticks_.changed > last_run_; }  // since last run
    [[nodiscard]] bool is_added() const { return ticks_.added > last_run_; }      //
    [[nodiscard]] Tick last_changed() const { return ticks_.changed; }

private:
    const T* value_;
    ChangeTicks ticks_;
    Tick last_run_;
};

template <class T>
class ResMut {
public:
    ResMut(T* value, ChangeTicks* ticks, RunContext run) : value_(value), ticks_(ticks), run_(run) {}
    T& operator*() const { return set_changed(), *value_; }
    T* operator->() const { return set_changed(), value_; }
    const T& read() const { return *value_; }  // access without marking a change
    T& bypass_change_detection() const { return *value_; }  // write without marking a change
    [[nodiscard]] bool is_changed() const { return ticks_->changed > run_.last_run; }
    [[nodiscard]] bool is_added() const { return ticks_->added > run_.last_run; }
    void set_changed() const { ticks_->changed = run_.this_run; }

private:
    T* value_;
    ChangeTicks* ticks_;
    RunContext run_;
};

// ---- [Local, Commands, MainThread, World] ------------------------------------------------------

template <class T>
class Local {
public:
    explicit Local(T& value) : value_(&value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

private:
    T* value_;
};

struct MainThread {};  // marker: the system runs on the main thread

// ---- [Events] ----------------------------------------------------------------------------------

template <class T>
class EventReader {
public:
    EventReader(const Events<T>& events, std::uint64_t& cursor) : events_(&events), cursor_(&cursor) {}
    EventRange<T> read() {  // everything unread; marks it read
        auto a = unread<T>(events_->previous(), *cursor_);
        auto b = unread<T>(events_->current(), *cursor_);
        *cursor_ = events_->next_id();
        return {a, b};
    }
    [[nodiscard]] std::size_t len() const {  // unread events, without reading them
        return unread<T>(events_->previous(), *cursor_).size() +
               unread<T>(events_->current(), *cursor_).size();
    }
    [[nodiscard]] bool is_empty() const { return len() == 0; }
    void clear() { *cursor_ = events_->next_id(); }  // mark everything read

private:
    const Events<T>* events_;
    std::uint64_t* cursor_;
};

template <class T>
class EventWriter {
public:
    explicit EventWriter(Events<T>& events) : events_(&events) {}
    void send(T event) { events_->send(std::move(event)); }

private:
    Events<T>* events_;
};

// ---- [Traits] ----------------------------------------------------------------------------------
// SystemParamTraits<P>: State init(World&, SystemMeta&); P fetch(World&, State&, SystemMeta&,
// RunContext); void apply(World&, State&) for parameters with deferred work.

template <class P>
struct SystemParamTraits;  // unsupported parameter types fail here

// A resource's entry, remembered between runs until resources are added or removed.
struct ResourceCache {
    std::uint64_t layout = UINT64_MAX;
    World::ResourceEntry* entry = nullptr;
};

namespace detail {
template <class T>
World::ResourceEntry* resource_entry(World& world, ResourceCache& cache) {
    if (cache.layout != world.resource_layout()) {
        cache.entry = world.find_resource(type_key<T>(), type_name<T>());
        cache.layout = world.resource_layout();
    } else if (cache.entry && cache.entry->main_thread_only) {
        QX_ASSERT(world.is_main_thread(), "main-thread resource {} accessed from another thread", type_name<T>());
    }
    return cache.entry;
}
template <class T>
World::ResourceEntry& required_resource(World& world, ResourceCache& cache, const SystemMeta& meta) {
    auto* entry = resource_entry<T>(world, cache);
    QX_ASSERT(entry, "resource {} requested by system {} does not exist", type_name<T>(), meta.name);
    return *entry;
}
}  // namespace detail

struct NoState {};

template <class T>
struct SystemParamTraits<Res<T>> {
    using State = ResourceCache;
    static State init(World&, SystemMeta&) { return {}; }
    static Res<T> fetch(World& w, State& cache, SystemMeta& meta, RunContext run) {
        auto& entry = detail::required_resource<T>(w, cache, meta);
        return {static_cast<const T*>(entry.value.get()), entry.ticks, run.last_run};
    }
};

template <class T>
struct SystemParamTraits<ResMut<T>> {
    using State = ResourceCache;
    static State init(World&, SystemMeta&) { return {}; }
    static ResMut<T> fetch(World& w, State& cache, SystemMeta& meta, RunContext run) {
        auto& entry = detail::required_resource<T>(w, cache, meta);
        return {static_cast<T*>(entry.value.get()), &entry.ticks, run};
    }
};

template <class T>
struct SystemParamTraits<std::optional<Res<T>>> {
    using State = ResourceCache;
    static State init(World&, SystemMeta&) { return {}; }
    static std::optional<Res<T>> fetch(World& w, State& cache, SystemMeta&, RunContext run) {
        auto* entry = detail::resource_entry<T>(w, cache);
        if (!entry) return std::nullopt;
        return Res<T>{static_cast<const T*>(entry->value.get()), entry->ticks, run.last_run};
    }
};

template <class T>
struct SystemParamTraits<std::optional<ResMut<T>>> {
    using State = ResourceCache;
    static State init(World&, SystemMeta&) { return {}; }
    static std::optional<ResMut<T>> fetch(World& w, State& cache, SystemMeta&, RunContext run) {
        auto* entry = detail::resource_entry<T>(w, cache);
        if (!entry) return std::nullopt;
        return ResMut<T>{static_cast<T*>(entry->value.get()), &entry->ticks, run};
    }
};

template <class T>
struct SystemParamTraits<Local<T>> {
    using State = std::unique_ptr<T>;  // stable address across moves of the system
    static State init(World&, SystemMeta&) { return std::make_unique<T>(); }
    static Local<T> fetch(World&, State& state, SystemMeta&, RunContext) { return Local<T>(*state); }
};

template <>
struct SystemParamTraits<Commands> {
    using State = std::unique_ptr<CommandQueue>;
    static State init(World&, SystemMeta&) { return std::make_unique<CommandQueue>(); }
    static Commands fetch(World& w, State& state, SystemMeta&, RunContext) { return {w, *state}; }
    static void apply(World& w, State& state) { state->apply(w); }
};

template <class... Ts>
struct SystemParamTraits<Query<Ts...>> {
    using State = NoState;
    static State init(World&, SystemMeta&) { return {}; }
    static Query<Ts...> fetch(World& w, State&, SystemMeta&, RunContext) { return Query<Ts...>(w); }
};

template <>
struct SystemParamTraits<MainThread> {
    using State = NoState;
    static State init(World&, SystemMeta& meta) {
        meta.main_thread_only = true;
        return {};
    }
    static MainThread fetch(World& w, State&, SystemMeta& meta, RunContext) {
        QX_ASSERT(w.is_main_thread(), "main-thread system {} run on another thread", meta.name);
        return {};
    }
};

template <>
struct SystemParamTraits<World&> {
    using State = NoState;
    static State init(World&, SystemMeta& meta) {
        meta.exclusive = true;
        meta.main_thread_only = true;
        return {};
    }
    static World& fetch(World& w, State&, SystemMeta&, RunContext) { return w; }
};

template <class T>
struct SystemParamTraits<EventReader<T>> {
    using State = std::unique_ptr<std::uint64_t>;  // the cursor: id of the next unread event
    static State init(World&, SystemMeta&) { return std::make_unique<std::uint64_t>(0); }
    static EventReader<T> fetch(World& w, State& cursor, SystemMeta& meta, RunContext) {
        ResourceCache cache;
        auto& entry = detail::required_resource<Events<T>>(w, cache, meta);
        return {*static_cast<const Events<T>*>(entry.value.get()), *cursor};
    }
};

template <class T>
struct SystemParamTraits<EventWriter<T>> {
    using State = ResourceCache;
    static State init(World&, SystemMeta&) { return {}; }
    static EventWriter<T> fetch(World& w, State& cache, SystemMeta& meta, RunContext run) {
        auto& entry = detail::required_resource<Events<T>>(w, cache, meta);
        entry.ticks.changed = run.this_run;
        return EventWriter<T>(*static_cast<Events<T>*>(entry.value.get()));
    }
};

template <class P>
concept HasDeferred = requires(World& w, typename SystemParamTraits<P>::State& s) {
    SystemParamTraits<P>::apply(w, s);
};

}  // namespace qx::engine
