#pragma once

// Counts the times a file is opened, by anyone, through inotify on its
// folder: how often the code under test reads it, seen from outside.

#include <cerrno>
#include <string>

#include <sys/inotify.h>
#include <unistd.h>

namespace velmora::test {

class FileOpens {
public:
    explicit FileOpens(const std::string& path)
        : name(path.substr(path.rfind('/') + 1)), fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd >= 0)
            // Closes too: inotify folds an event into an unread one just
            // like it, so that opens alone would count as one.
            ::inotify_add_watch(fd, path.substr(0, path.rfind('/')).c_str(), IN_OPEN | IN_CLOSE);
    }
    ~FileOpens()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;

    bool Watching() const { return fd >= 0; }

    // Opens of the file since the last call (or since the object was made).
    int Take()
    {
        int opens = 0;
        alignas(inotify_event) char buffer[16384];
        while (true) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) && event->len > 0 && name == event->name)
                    ++opens;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

private:
    std::string name;
    int fd;
};

} // namespace velmora::test
