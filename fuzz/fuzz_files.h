// Scratch space for the fuzz targets: one fresh folder per process, reused by every input.
#pragma once

#include <string>

namespace tarvo::fuzz {

// The process's scratch folder (created on first use), in /dev/shm where that can be written.
const std::string &scratch_dir();
// Aborts (a finding for the fuzzer) with a message.
[[noreturn]] void fail(const char *what);

}  // namespace tarvo::fuzz
