#pragma once
// Events: messages between systems, double-buffered.
//
// `Events<T>` keeps the events of this frame and of the previous one; its update (run in First
// for every event type added with App::add_event) drops the older buffer. A reader keeps its own
// cursor, so each reader sees each event once, whether it runs before or after the writer within
// a frame, as long as it runs at least every other frame.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace qx::engine {

template <class T>
class Events {
public:
    struct Stored {
        std::uint64_t id;  // running number of the event, from 0
        T event;
    };

    void send(T event) { current_.push_back({next_id_++, std::move(event)}); }  // visible at once
    void update() {                                                             // once per frame
        std::swap(previous_, current_);
        current_.clear();
    }
    void clear() {
        previous_.clear();
        current_.clear();
    }
    [[nodiscard]] std::uint64_t next_id() const { return next_id_; }  // id of the next event sent
    [[nodiscard]] std::size_t len() const { return previous_.size() + current_.size(); }
    [[nodiscard]] std::span<const Stored> previous() const { return previous_; }  // older buffer
    [[nodiscard]] std::span<const Stored> current() const { return current_; }    // newer buffer

private:
    std::vector<Stored> previous_;
    std::vector<Stored> current_;
    std::uint64_t next_id_ = 0;
};

// The events a reader has not seen yet, oldest first; reading moves the reader's cursor.
template <class T>
class EventRange {
public:
    using Stored = typename Events<T>::Stored;
    EventRange(std::span<const Stored> a, std::span<const Stored> b) : a_(a), b_(b) {}

    class Iterator {
    public:
        Iterator(const EventRange* r, std::size_t i) : range_(r), index_(i) {}
        const T& operator*() const {
            return index_ < range_->a_.size() ? range_->a_[index_].event
                                              : range_->b_[index_ - range_->a_.size()].event;
        }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& o) const { return index_ == o.index_; }

    private:
        const EventRange* range_;
        std::size_t index_;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }
    [[nodiscard]] std::size_t size() const { return a_.size() + b_.size(); }
    [[nodiscard]] bool empty() const { return size() == 0; }

private:
    std::span<const Stored> a_;
    std::span<const Stored> b_;
};

// The unread tail of a buffer for a reader whose cursor is `cursor`.
template <class T>
std::span<const typename Events<T>::Stored> unread(std::span<const typename Events<T>::Stored> buffer,
                                                   std::uint64_t cursor) {
    std::size_t skip = 0;
    while (skip < buffer.size() && buffer[skip].id < cursor) ++skip;
    return buffer.subspan(skip);
}

}  // namespace qx::engine
