// Captures what the process writes to standard output while a conversion runs, so that the
// converter's diagnostic lines can be shown to the operator.
#pragma once

#include <cstdio>
#include <string>

namespace kolvar {

// Redirects file descriptor 1 into an anonymous temporary file from construction until
// finish(). A file rather than a pipe: the converter can print any amount without blocking.
// When the redirection cannot be set up, nothing is captured and output goes where it went.
class OutputCapture {
  public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture &) = delete;
    OutputCapture &operator=(const OutputCapture &) = delete;

    // Restores standard output and returns everything written meanwhile. Later calls return
    // an empty string.
    std::string finish();

  private:
    std::FILE *file_ = nullptr;
    int saved_fd_ = -1;
};

}  // namespace kolvar
