/*
 * Swaps descriptor 1 for a temporary file and back: the constructor keeps a duplicate of the old
 * descriptor, and finish(), which the destructor also calls, restores it and reads the file. A
 * null file_ means there is nothing to restore.
 */
#include "output_capture.h"

#include <unistd.h>

namespace kolvar {

OutputCapture::OutputCapture() {
    // Text buffered earlier must reach the old output, not the capture.
    std::fflush(stdout);
    file_ = std::tmpfile();
    if (!file_) {
        return;
    }
    saved_fd_ = ::dup(STDOUT_FILENO);
    if (saved_fd_ < 0 || ::dup2(::fileno(file_), STDOUT_FILENO) < 0) {
        if (saved_fd_ >= 0) {
            ::close(saved_fd_);
            saved_fd_ = -1;
        }
        std::fclose(file_);
        file_ = nullptr;
    }
}

OutputCapture::~OutputCapture() {
    finish();
}

std::string OutputCapture::finish() {
    if (!file_) {
        return {};
    }
    // Whatever the converter left in the stdio buffer belongs to the capture.
    std::fflush(stdout);
    ::dup2(saved_fd_, STDOUT_FILENO);
    ::close(saved_fd_);
    saved_fd_ = -1;

    std::string text;
    std::rewind(file_);
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) {
        text.append(chunk, n);
    }
    std::fclose(file_);
    file_ = nullptr;
    return text;
}

}  // namespace kolvar
