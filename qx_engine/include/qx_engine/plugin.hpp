#pragma once
// Plugins: a feature's registration in one place, and groups of plugins.
//
// Life of a plugin in an App: build (at once, when added; plugins it adds are built inside),
// then, when the app runs: ready (polled until every plugin is ready), finish (in add order,
// nested plugins right after their parent), cleanup (same order). A unique plugin (the default)
// may be added once per app; its identity is its name, by default the name of its dynamic type,
// so every instantiation of a plugin template is a plugin of its own.

#include "qx_base/panic.hpp"
#include "qx_engine/type_key.hpp"

#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace qx::engine {

class App;

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual void build(App& app) = 0;                     // when added
    virtual bool ready(App&) { return true; }             // polled before finish
    virtual void finish(App&) {}                          // after every plugin was built
    virtual void cleanup(App&) {}                         // after every plugin finished
    [[nodiscard]] virtual std::string name() const { return demangled_name(typeid(*this)); }
    [[nodiscard]] virtual bool is_unique() const { return true; }  // false: may be added again
};

// An ordered, editable list of plugins, added to an App as a whole (enabled members only).
//   app.add_plugins(DefaultPlugins{}.build().set(TaskPoolPlugin{options}).disable<LogPlugin>());
// Editing a member that is not in the group panics.
class PluginGroupBuilder {
public:
    explicit PluginGroupBuilder(std::string group_name) : group_name_(std::move(group_name)) {}

    template <class P>
    PluginGroupBuilder& add(P plugin) {  // at the end; an existing P moves there
        remove_entry(typeid(P));
        entries_.push_back({typeid(P), std::make_unique<P>(std::move(plugin)), true});
        return *this;
    }
    template <class P>
    PluginGroupBuilder& set(P plugin) {  // replaces the member P in its place
        entry(typeid(P)).plugin = std::make_unique<P>(std::move(plugin));
        return *this;
    }
    template <class P>
    PluginGroupBuilder& disable() {  // kept in place, not added
        entry(typeid(P)).enabled = false;
        return *this;
    }
    template <class P>
    PluginGroupBuilder& enable() {
        entry(typeid(P)).enabled = true;
        return *this;
    }
    template <class Target, class P>
    PluginGroupBuilder& add_after(P plugin) {  // right after the member Target
        return insert_at<P>(index_of(typeid(Target)) + 1, std::move(plugin));
    }
    template <class Target, class P>
    PluginGroupBuilder& add_before(P plugin) {  // right before the member Target
        return insert_at<P>(index_of(typeid(Target)), std::move(plugin));
    }
    template <class P>
    [[nodiscard]] bool contains() const { return find(typeid(P)) != npos; }
    template <class P>
    [[nodiscard]] bool is_enabled() const {
        const auto i = find(typeid(P));
        return i != npos && entries_[i].enabled;
    }
    std::vector<std::unique_ptr<Plugin>> take_enabled();  // the enabled members in order
    [[nodiscard]] std::vector<std::string> member_names() const;  // enabled members in order

private:
    struct Entry {
        std::type_index type;
        std::unique_ptr<Plugin> plugin;
        bool enabled;
    };
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    template <class P>
    PluginGroupBuilder& insert_at(std::size_t index, P plugin) {
        QX_ASSERT(find(typeid(P)) == npos, "plugin {} is already in group {}", type_name<P>(), group_name_);
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index),
                        Entry{typeid(P), std::make_unique<P>(std::move(plugin)), true});
        return *this;
    }
    [[nodiscard]] std::size_t find(std::type_index type) const;
    std::size_t index_of(std::type_index type) const;  // panics when missing
    Entry& entry(std::type_index type) { return entries_[index_of(type)]; }
    void remove_entry(std::type_index type);

    std::string group_name_;
    std::vector<Entry> entries_;
};

// A plugin group is any type with `PluginGroupBuilder build() const`.
template <class G>
concept PluginGroup = requires(const G& g) {
    { g.build() } -> std::same_as<PluginGroupBuilder>;
};

}  // namespace qx::engine
