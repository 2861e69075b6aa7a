// A POSIX file descriptor (a file, pipe or socket), closed when its owner
// goes.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/ownedHandle.h"

namespace platform {

struct fileDescriptorTraits {
    using type = int;
    static int none() { return -1; }
    static bool valid(int fd) { return fd >= 0; }
    static bool close(int fd) { return ::close(fd) == 0; }
};
using fileDescriptor = ownedHandle<fileDescriptorTraits>;

// Writes all size bytes of data to fd, going on after a short write or an
// interrupted one; false when a write fails.
inline bool writeAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace platform
