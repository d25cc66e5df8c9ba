// A dialog's batch: a bounded number of conversions at once, results handed back in file order.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/batch_runner.h"

namespace kc = kolvar::core;

namespace {

TEST(BatchRunner, WorkersAreBoundedByTheCoresTheLimitAndTheFiles) {
    const struct {
        size_t files;
        unsigned cores, want;
    } cases[] = {
        {300, 4, 4}, {300, 32, kc::kMostWorkers}, {3, 16, 3}, {300, 0, 1}, {0, 8, 1},
    };
    for (const auto &k : cases)
        EXPECT_EQ(kc::batch_workers(k.files, k.cores), k.want) << k.files << " " << k.cores;
}

// The first `workers` conversions wait until all of them run at once (they would wait forever
// one after another); later files end in the reverse of their order.
TEST(BatchRunner, ConvertsAtOnceUpToTheBoundAndDeliversInFileOrder) {
    const size_t count = 24;
    const unsigned workers = 4;
    std::mutex m;
    std::condition_variable cv;
    unsigned active = 0, peak = 0;
    bool all_met = true;
    std::vector<size_t> order;
    std::thread::id deliverer_seen;
    bool two_at_once = false, delivering = false;
    std::atomic<bool> stop{false};
    const size_t n = kc::run_batch(
        count, workers,
        [&](size_t i) {
            std::unique_lock<std::mutex> held(m);
            peak = std::max(peak, ++active);
            if (i < workers) {
                cv.notify_all();
                all_met &= cv.wait_for(held, std::chrono::seconds(10),
                                       [&] { return active == workers || peak == workers; });
            }
            held.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(200 * ((count - i) % 5)));
            held.lock();
            --active;
            return kc::Converted{static_cast<int>(i % 2), "file " + std::to_string(i) + "\n"};
        },
        [&](size_t i, kc::Converted r) {
            {
                std::lock_guard<std::mutex> held(m);
                two_at_once |= delivering;
                delivering = true;
            }
            EXPECT_EQ(r.printed, "file " + std::to_string(i) + "\n");  // its own lines
            EXPECT_EQ(r.result, static_cast<int>(i % 2));
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            std::lock_guard<std::mutex> held(m);
            order.push_back(i);
            delivering = false;
        },
        stop);
    EXPECT_TRUE(all_met) << "the first conversions did not run at once";
    EXPECT_EQ(peak, workers);
    EXPECT_FALSE(two_at_once);
    EXPECT_EQ(n, count);
    ASSERT_EQ(order.size(), count);
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(order[i], i);
}

// Stopped while files are converting: nothing new starts, and what started is handed back.
TEST(BatchRunner, AStoppedBatchStartsNoNewFileAndDeliversWhatStarted) {
    std::atomic<bool> stop{false};
    std::atomic<size_t> started{0};
    std::vector<size_t> order;
    std::mutex m;
    const size_t n = kc::run_batch(
        100, 3,
        [&](size_t i) {
            ++started;
            if (i == 4)
                stop = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 20 : 1));
            return kc::Converted{1, {}};
        },
        [&](size_t i, kc::Converted) {
            std::lock_guard<std::mutex> held(m);
            order.push_back(i);
        },
        stop);
    EXPECT_LE(started.load(), 7u);  // the stopping file and at most one more for each worker
    EXPECT_EQ(n, started.load());
    ASSERT_EQ(order.size(), n);
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(order[i], i);
}

}  // namespace
