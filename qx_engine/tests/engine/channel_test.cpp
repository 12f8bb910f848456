#include "qx_engine/channel.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace qx::engine {
namespace {

TEST(Channel, DeliversInOrderAndReportsWhenTheLastSenderIsGone) {
    auto [sender, receiver] = make_channel<int>();
    EXPECT_EQ(receiver.try_recv().error(), RecvError::Empty);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([tx = sender, t] {
            for (int i = 0; i < 1000; ++i) tx.send(t * 1000 + i);
        });
    }
    { auto gone = std::move(sender); }
    std::vector<int> last(4, -1);
    int count = 0;
    while (auto value = receiver.recv()) {  // ends when every sender copy is gone
        const int t = *value / 1000;
        EXPECT_GT(*value, last[t]);  // per-sender order
        last[t] = *value;
        ++count;
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(count, 4000);
    EXPECT_EQ(receiver.try_recv().error(), RecvError::Disconnected);
}

TEST(Channel, SendingToAGoneReceiverDropsTheValue) {
    auto [sender, receiver] = make_channel<std::shared_ptr<int>>();
    auto value = std::make_shared<int>(1);
    EXPECT_TRUE(sender.send(value));
    { auto gone = std::move(receiver); }
    EXPECT_EQ(value.use_count(), 1);  // what was waiting is released with the receiver
    EXPECT_FALSE(sender.send(value));
    EXPECT_EQ(value.use_count(), 1);
}

// A receiver polled once per frame of a sleeping loop: woken when a value waits in an empty queue
// (once, however many follow before it is drained) and when the last sender goes.
TEST(Channel, TheWakeUpComesWhenAValueLandsInAnEmptyQueueAndWhenTheLastSenderGoes) {
    int wakes = 0;
    auto [sender, receiver] = make_channel<int>([&wakes] { ++wakes; });
    EXPECT_EQ(wakes, 0);
    sender.send(1);
    sender.send(2);
    EXPECT_EQ(wakes, 1);
    while (receiver.try_recv()) {
    }
    sender.send(3);
    EXPECT_EQ(wakes, 2);
    {
        auto copy = sender;
    }
    EXPECT_EQ(wakes, 2) << "a sender remains";
    { auto gone = std::move(sender); }
    EXPECT_EQ(wakes, 3);
}

}  // namespace
}  // namespace qx::engine
