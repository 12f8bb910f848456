// The conflict table: which combinations more than one binding uses, and that rebuilding it every
// frame takes no new storage (a counting allocator watches the rebuilds).

#include "ui/keybinding_conflicts.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
// Both atomics are shared with the replaced operator new, which serves the whole test program,
// gtest included. The switch therefore stays off except around the loop being measured. They are
// atomic because an allocation may come from a different thread than the test's.
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
}  // namespace

// Counts a call only while the switch is on. A size of 0 is raised to 1 because malloc(0) may
// return null, which would look like running out of memory and throw.
void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
// The replaced operators pair malloc with free; the compiler sees only the names new and delete.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
// The sized form, which the compiler may pick when it knows the size. It has to free as well,
// since the block came from malloc.
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace qx::core::ui {
namespace {

using settings::AppSettings;
using settings::ButtonKind;
using settings::Keybinding;
using settings::KeybindingButton;

Keybinding key(ButtonKind kind, bool control = false) {
    return Keybinding{.control = control, .alt = false, .shift = false, .mac_cmd = false, .button = KeybindingButton::key(kind)};
}

// Each binding of `settings` with whether the table calls it conflicting.
std::vector<std::pair<std::string, bool>> red_rows(const KeybindingConflicts& table, const AppSettings& settings) {
    std::vector<std::pair<std::string, bool>> rows;
    // Rows come out in the order for_each_setting visits the fields, so the expected lists in the
    // cases have to be written in that order.
    settings::for_each_setting(settings, [&](std::string_view name, const auto& field) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, Keybinding>) {
            rows.emplace_back(std::string(name), table.conflicts(field));
        }
    });
    return rows;
}

// One table serves all the cases, so a mark left over from an earlier case would show up as an
// extra name in a later one.
TEST(KeybindingConflicts, MarksExactlyTheBindingsSharedByTwoOrMoreRows) {
    struct Case {
        const char* name;
        void (*change)(AppSettings&);
        std::vector<std::string> red;
    };
    const std::vector<Case> cases = {
        {"defaults", [](AppSettings&) {}, {}},
        {"two rows", [](AppSettings& s) { s.kb_fill_page = s.kb_fit_page; }, {"kb_fit_page", "kb_fill_page"}},
        {"three rows",
         [](AppSettings& s) { s.kb_reload_document = s.kb_toggle_render_stats = key(ButtonKind::F1); },
         {"kb_reload_document", "kb_set_rotation_0", "kb_toggle_render_stats"}},
        {"Ctrl+KeyO against KeyO", [](AppSettings& s) { s.kb_reload_document = key(ButtonKind::KeyO); }, {}},
        {"differing only in the command flag",
         [](AppSettings& s) {
             // Copies the whole combination and then flips one flag, so mac_cmd is the only
             // difference between the two rows.
             s.kb_reload_document = s.kb_pick_document;
             s.kb_reload_document.mac_cmd = true;
         },
         {}},
        {"a primary and its secondary",
         [](AppSettings& s) { s.kb_jump_backward_secondary = s.kb_jump_backward; },
         {"kb_jump_backward", "kb_jump_backward_secondary"}},
        {"other mouse buttons by number",
         [](AppSettings& s) {
             s.kb_prev_page.button = KeybindingButton::mouse_other(8);
             s.kb_next_page.button = KeybindingButton::mouse_other(9);
             s.kb_fit_page.button = KeybindingButton::mouse_other(9);
             // Clears Ctrl so that both rows hold plain button 9. With the modifier left on, they
             // would be different combinations. Button 8 on kb_prev_page shows that the number
             // counts too.
             s.kb_fit_page.control = false;
         },
         {"kb_next_page", "kb_fit_page"}},
    };
    KeybindingConflicts table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings;
        c.change(settings);
        update_keybinding_conflicts(table, settings);
        std::vector<std::string> red;
        for (const auto& [name, conflicting] : red_rows(table, settings)) {
            if (conflicting) red.push_back(name);
        }
        EXPECT_EQ(red, c.red);
    }
    // Undone, the red is gone on the next rebuild.
    update_keybinding_conflicts(table, AppSettings{});
    // This is the eighth rebuild of the same table, so a size of one entry per binding shows that
    // a rebuild replaces the entries and does not append to them.
    EXPECT_EQ(table.size(), KEYBINDING_COUNT);
    for (const auto& [name, conflicting] : red_rows(table, AppSettings{})) EXPECT_FALSE(conflicting) << name;
}

TEST(KeybindingConflicts, RebuildsTakeNoNewStorageAfterTheFirst) {
    KeybindingConflicts table;
    EXPECT_FALSE(table.conflicts(key(ButtonKind::KeyA)));  // empty: nothing conflicts
    AppSettings settings;
    // The first rebuild may allocate. Its capacity is the mark that the later ones must not pass.
    update_keybinding_conflicts(table, settings);
    const std::size_t capacity = table.capacity();
    EXPECT_GE(capacity, KEYBINDING_COUNT);
    // The other extreme from the defaults: every binding is the same key. It is built before
    // counting starts, so its own setup is not measured.
    AppSettings shared;
    settings::for_each_setting(shared, [](std::string_view, auto& field) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, Keybinding>) field = key(ButtonKind::KeyQ);
    });
    allocations = 0;
    counting = true;
    for (int frame = 0; frame < 20; ++frame) {
        // Even frames rebuild from one combination shared by all, odd frames from the defaults, so
        // the storage has to suit both in turn.
        update_keybinding_conflicts(table, frame % 2 == 0 ? shared : settings);
    }
    // Counting stops before the expectations, because gtest may allocate while it evaluates or
    // reports them.
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(table.capacity(), capacity);
}

}  // namespace
}  // namespace qx::core::ui
