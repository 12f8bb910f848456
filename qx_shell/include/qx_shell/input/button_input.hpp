#pragma once
// Held, just-pressed, press-event and just-released sets of buttons (keys or mouse buttons).
//
// `press` adds the button to held, to just-pressed when it was not held, and always to the
// press-event set, so a key repeat counts once as a fresh press and again as a press event;
// `clear` empties just-pressed, press events and just-released at the start of every frame;
// `release_all` lets go of everything held (focus loss), each released button showing in
// just_released; `consume_press` takes one button's press of this frame (its fresh press and its
// press event) away from later readers, the button staying held.

#include <unordered_set>

namespace qx::shell {

template <class T>
class ButtonInput {
public:
    void press(T button) {
        press_events_.insert(button);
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
        press_events_.clear();
        just_released_.clear();
    }
    void consume_press(const T& button) {
        just_pressed_.erase(button);
        press_events_.erase(button);
    }
    void reset_all() {
        pressed_.clear();
        clear();
    }
    [[nodiscard]] bool pressed(const T& button) const { return pressed_.contains(button); }
    [[nodiscard]] bool just_pressed(const T& button) const { return just_pressed_.contains(button); }
    [[nodiscard]] bool press_event(const T& button) const { return press_events_.contains(button); }
    [[nodiscard]] bool just_released(const T& button) const { return just_released_.contains(button); }
    template <class... Ts>
    [[nodiscard]] bool any_pressed(Ts... buttons) const { return (pressed(buttons) || ...); }
    [[nodiscard]] const std::unordered_set<T>& get_pressed() const { return pressed_; }
    [[nodiscard]] const std::unordered_set<T>& get_just_pressed() const { return just_pressed_; }
    [[nodiscard]] const std::unordered_set<T>& get_press_events() const { return press_events_; }
    [[nodiscard]] const std::unordered_set<T>& get_just_released() const { return just_released_; }

private:
    std::unordered_set<T> pressed_;
    std::unordered_set<T> just_pressed_;
    std::unordered_set<T> press_events_;
    std::unordered_set<T> just_released_;
};

}  // namespace qx::shell
