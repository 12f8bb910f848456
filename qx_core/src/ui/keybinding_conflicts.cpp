/*
 * Finds bindings shared by several actions with a linear search over a flat list, where an entry's
 * flag turns true on the second equal binding. A rebuild clears the list and then adds the
 * settings' bindings one by one, so a query is valid only for the settings last passed in.
 */
#include "ui/keybinding_conflicts.hpp"

#include <algorithm>
#include <type_traits>

namespace qx::core::ui {

void KeybindingConflicts::clear() {
    entries_.clear();
    entries_.reserve(KEYBINDING_COUNT);
}

void KeybindingConflicts::add(const settings::Keybinding& binding) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.first == binding; });
    if (it != entries_.end()) {
        // A third equal binding changes nothing: the first add stores false, later ones set true.
        it->second = true;
    } else {
        entries_.emplace_back(binding, false);
    }
}

bool KeybindingConflicts::conflicts(const settings::Keybinding& binding) const {
    if (entries_.empty()) return false;
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.first == binding; });
    return it != entries_.end() && it->second;
}

void update_keybinding_conflicts(KeybindingConflicts& table, const settings::AppSettings& settings) {
    table.clear();
    settings::for_each_setting(settings, [&](std::string_view, const auto& field) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, settings::Keybinding>) table.add(field);
    });
}

}  // namespace qx::core::ui
