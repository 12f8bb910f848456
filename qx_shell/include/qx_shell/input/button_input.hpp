#pragma once
// Held, just-pressed and just-released sets of buttons (keys or mouse buttons).
//
// `press` of a button already held does nothing (a key repeat counts once); `clear` empties the
// just-pressed and just-released sets at the start of every frame; `release_all` lets go of
// everything held (focus loss), each released button showing in just_released; `consume_press`
// takes one button's press of this frame away from later readers, the button staying held.

#include <unordered_set>

namespace qx::shell {

template <class T>
class ButtonInput {
public:
    void press(T button) {
        if (pressed_.insert(button).second) just_pressed_.insert(button);
    }
    void release(T button) {
        if (pressed_.erase(button) > 0) just_released_.insert(button);
    }
    void release_all() {
        for (const T& button : pressed_) just_released_.insert(button);
        pressed_.clear();
    }
    void clear() {  // a new frame: the edges are gone, held buttons stay held
        just_pressed_.clear();
        just_released_.clear();
    }
    void consume_press(const T& button) { just_pressed_.erase(button); }
    void reset_all() {
        pressed_.clear();
        clear();
    }
    [[nodiscard]] bool pressed(const T& button) const { return pressed_.contains(button); }
    [[nodiscard]] bool just_pressed(const T& button) const { return just_pressed_.contains(button); }
    [[nodiscard]] bool just_released(const T& button) const { return just_released_.contains(button); }
    template <class... Ts>
    [[nodiscard]] bool any_pressed(Ts... buttons) const { return (pressed(buttons) || ...); }
    [[nodiscard]] const std::unordered_set<T>& get_pressed() const { return pressed_; }
    [[nodiscard]] const std::unordered_set<T>& get_just_pressed() const { return just_pressed_; }
    [[nodiscard]] const std::unordered_set<T>& get_just_released() const { return just_released_; }

private:
    std::unordered_set<T> pressed_;
    std::unordered_set<T> just_pressed_;
    std::unordered_set<T> just_released_;
};

}  // namespace qx::shell
