#pragma once

// The floor under every store write: a temporary file in the same folder,
// written, flushed, renamed over the old one, and the folder flushed.

#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace velmora::bench {

inline bool DurableReplace(const std::string& path, const std::string& bytes)
{
    const std::string dir = path.substr(0, path.rfind('/'));
    std::string name = dir + "/.bench.XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(name.c_str(), path.c_str()) != 0) {
        ::unlink(name.c_str());
        return false;
    }
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(dfd);
    ::close(dfd);
    return true;
}

} // namespace velmora::bench
