/*
 * Edits and hands over the ordered plugin list of a group. Lookup is a linear search by type:
 * index_of panics when the type is not a member, while remove_entry quietly does nothing.
 */
#include "qx_engine/plugin.hpp"

namespace qx::engine {

std::size_t PluginGroupBuilder::find(std::type_index type) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].type == type) return i;
    }
    return npos;
}

std::size_t PluginGroupBuilder::index_of(std::type_index type) const {
    const auto i = find(type);
    QX_ASSERT(i != npos, "plugin {} is not a member of group {}", demangled_name(type.name()),
              group_name_);
    return i;
}

void PluginGroupBuilder::remove_entry(std::type_index type) {
    const auto i = find(type);
    if (i != npos) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
}

// Moves the enabled plugins out in list order. Disabled ones are destroyed by the clear, and the
// builder is empty afterwards, so member_names must be asked before this.
std::vector<std::unique_ptr<Plugin>> PluginGroupBuilder::take_enabled() {
    std::vector<std::unique_ptr<Plugin>> out;
    for (auto& e : entries_) {
        if (e.enabled) out.push_back(std::move(e.plugin));
    }
    entries_.clear();
    return out;
}

std::vector<std::string> PluginGroupBuilder::member_names() const {
    std::vector<std::string> out;
    for (auto& e : entries_) {
        if (e.enabled) out.push_back(e.plugin->name());
    }
    return out;
}

}  // namespace qx::engine
