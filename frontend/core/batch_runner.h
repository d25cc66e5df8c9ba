// A batch of conversions run by a bounded number of workers at once, with each file's result
// handed back in the order of the files, whatever order the conversions end in. Standard C++
// only: both dialogs run their batches through it, each with its own way of converting one file.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace kolvar::core {

// One conversion as a batch sees it: what the converter returned (nonzero: converted) and every
// line it printed for this file alone.
struct Converted {
    int result = 0;
    std::string printed;
};

// The workers a batch of `files` gets on a machine with `cores` cores (0: unknown): one per
// core, at most kMostWorkers and at most one per file, and always at least one.
inline constexpr unsigned kMostWorkers = 8;
unsigned batch_workers(size_t files, unsigned cores);

// Converts files 0 .. count-1 with `convert`, called from up to `workers` threads at once (the
// calling thread is one of them), and hands each result to `deliver` in file order: file i is
// delivered only after files 0 .. i-1, one delivery at a time. Once `stop` is set no new file is
// started; the files already started are still delivered as far as the order allows, and the
// call returns the number delivered. `convert` must be safe to call from several threads at
// once; `deliver` is called from the workers, never two at a time.
size_t run_batch(size_t count, unsigned workers,
                 const std::function<Converted(size_t index)> &convert,
                 const std::function<void(size_t index, Converted result)> &deliver,
                 const std::atomic<bool> &stop);

}  // namespace kolvar::core
