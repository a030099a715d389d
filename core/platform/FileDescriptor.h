#pragma once

#include <unistd.h>

#include <utility>

namespace nivlet {

// An open file descriptor, closed when the object goes away unless released first. Every
// descriptor the core opens is held by one, so this is the only place that closes one.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }

    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    // Hands the descriptor to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor now, when nothing is to be learnt from closing.
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closes the descriptor now and tells whether that succeeded (errno set when not): a
    // write the file system could not finish may show only here.
    bool close() { return ::close(release()) == 0; }

private:
    int fd_ = -1;
};

}  // namespace nivlet
