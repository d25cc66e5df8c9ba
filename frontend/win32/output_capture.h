// Catches what the conversion library prints on standard output during one call.
#pragma once

#include <functional>
#include <string>

namespace kolvar::win32 {

// Runs `call` with the C library's standard output sent to a temporary file and returns the
// bytes printed meanwhile (in the process's code page). Standard output is restored after.
std::string capture_output(const std::function<void()> &call);

}  // namespace kolvar::win32
