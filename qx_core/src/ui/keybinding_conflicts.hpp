#pragma once
// Which key combinations more than one action uses: a flat table of at most one entry per
// binding, rebuilt in place every frame the Keybindings section is drawn. Its storage is taken
// once, for every binding of the settings, and kept; clearing keeps it too.

#include "settings/app_settings.hpp"
#include "settings/keybinding.hpp"

#include <cstddef>
#include <utility>
#include <vector>

namespace qx::core::ui {

// The number of key combinations in the settings.
inline constexpr std::size_t KEYBINDING_COUNT = 49;

class KeybindingConflicts {
public:
    // Empties the table, keeping (or first taking) room for every binding.
    void clear();
    // Counts one more user of `binding`.
    void add(const settings::Keybinding& binding);
    // Whether two or more users of an equal binding were added.
    [[nodiscard]] bool conflicts(const settings::Keybinding& binding) const;
    [[nodiscard]] bool empty() const { return entries_.empty(); }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] std::size_t capacity() const { return entries_.capacity(); }

private:
    std::vector<std::pair<settings::Keybinding, bool>> entries_;
};

// Rebuilds `table` from the bindings of `settings`.
void update_keybinding_conflicts(KeybindingConflicts& table, const settings::AppSettings& settings);

}  // namespace qx::core::ui
