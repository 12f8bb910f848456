#pragma once
// Channels: how values cross threads. Unbounded, many senders, one receiver.
//
//   auto [sender, receiver] = make_channel<LoaderMessage>();
//   pool.spawn([tx = sender] { tx.send(msg); }).detach();     // senders copy; each copy counts
//   while (auto m = receiver.try_recv()) handle(*m);            // in a system, never blocks
//   if (receiver.try_recv().error() == RecvError::Disconnected) // every sender is gone: done
//
// A send after the receiver went is dropped (send returns false). Values arrive in send order
// per sender. A channel made with a wake-up calls it, outside the lock, whenever a value lands
// in an empty queue and when the last sender goes: a receiver polled once per frame of a loop
// that sleeps learns that there is something to take.

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace qx::engine {

enum class RecvError {
    Empty,         // nothing waiting, but senders remain
    Disconnected,  // nothing waiting and every sender is gone
};

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<T> queue;        // guarded by mutex
    std::size_t senders = 0;    // guarded by mutex
    bool receiver_alive = true;  // guarded by mutex
    std::function<void()> wake;  // set before the first sender exists; may be empty
};
}  // namespace detail

template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { attach(); }
    Sender(const Sender& other) : state_(other.state_) { attach(); }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() {
        if (!state_) return;
        bool last = false;
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
            if (last) state_->arrived.notify_all();
        }
        if (last && state_->wake) state_->wake();
    }

    bool send(T value) const {  // false when the receiver is gone (the value is dropped)
        bool was_empty = false;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) return false;
            was_empty = state_->queue.empty();
            state_->queue.push_back(std::move(value));
            state_->arrived.notify_one();
        }
        if (was_empty && state_->wake) state_->wake();
        return true;
    }

private:
    void attach() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        close();
        state_ = std::move(other.state_);
        return *this;
    }
    ~Receiver() { close(); }

    std::expected<T, RecvError> try_recv() {  // the oldest value, without waiting
        std::lock_guard lock(state_->mutex);
        return pop();
    }
    std::expected<T, RecvError> recv() {  // waits for a value or for the last sender to go
        std::unique_lock lock(state_->mutex);
        state_->arrived.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
        return pop();
    }
    [[nodiscard]] bool is_disconnected() const {  // every sender is gone (values may remain)
        std::lock_guard lock(state_->mutex);
        return state_->senders == 0;
    }

private:
    std::expected<T, RecvError> pop() {
        if (state_->queue.empty()) {
            return std::unexpected(state_->senders == 0 ? RecvError::Disconnected : RecvError::Empty);
        }
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        return value;
    }
    void close() {
        if (!state_) return;
        std::deque<T> left;  // released outside the lock
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        left.swap(state_->queue);
    }
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::function<void()> wake = {}) {
    auto state = std::make_shared<detail::ChannelState<T>>();
    state->wake = std::move(wake);
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace qx::engine
