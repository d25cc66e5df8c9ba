#include "core/batch_runner.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kolvar::core {

unsigned batch_workers(size_t files, unsigned cores) {
    const size_t most = std::min<size_t>(std::max(cores, 1u), kMostWorkers);
    return static_cast<unsigned>(std::max<size_t>(std::min(most, files), 1));
}

size_t run_batch(size_t count, unsigned workers,
                 const std::function<Converted(size_t index)> &convert,
                 const std::function<void(size_t index, Converted result)> &deliver,
                 const std::atomic<bool> &stop) {
    std::mutex lock;
    size_t next = 0;       // the next file to start
    size_t delivered = 0;  // the files handed back, all before the first one still missing
    std::map<size_t, Converted> waiting;  // ended before an earlier file did
    bool delivering = false;              // a worker is handing results back

    auto work = [&] {
        for (;;) {
            size_t index;
            {
                std::lock_guard<std::mutex> held(lock);
                if (next >= count || stop)
                    return;
                index = next++;
            }
            Converted done = convert(index);
            std::unique_lock<std::mutex> held(lock);
            waiting.emplace(index, std::move(done));
            // One worker hands back every result that is next in order; the others go on.
            if (delivering)
                continue;
            delivering = true;
            while (!waiting.empty() && waiting.begin()->first == delivered) {
                auto node = waiting.extract(waiting.begin());
                held.unlock();
                deliver(node.key(), std::move(node.mapped()));
                held.lock();
                ++delivered;
            }
            delivering = false;
        }
    };
    std::vector<std::thread> threads;
    const unsigned n = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(count)));
    for (unsigned t = 1; t < n; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread &t : threads)
        t.join();
    return delivered;
}

}  // namespace kolvar::core
