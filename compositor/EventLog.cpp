#include "compositor/EventLog.h"

#include "platform/Compositor.h"
#include "platform/linux/StoreFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::compositor {

namespace {

std::string Now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm utc{};
    gmtime_r(&ts.tv_sec, &utc);
    char text[40];
    const size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03ldZ", ts.tv_nsec / 1000000);
    return text;
}

} // namespace

void MakeParentFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
}

std::string StateLogPath()
{
    return store::StateStorePath("debug.log");
}

std::string MessageName(uint32_t message)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", message);
    switch (message) {
    case platform::kMessageThemeChanged:
        return std::string(code) + " theme changed";
    case platform::kMessageColorizationChanged:
        return std::string(code) + " colorization changed";
    case platform::kMessageParametersWritten:
        return std::string(code) + " parameters written";
    default:
        return std::string(code) + " unknown";
    }
}

EventLog::EventLog(std::string path) : path(std::move(path))
{}

namespace {

// Opens the log for appending without following a link or waiting on a FIFO,
// and keeps it only when it is a regular file. -1 with `problem` set otherwise.
int OpenLog(const std::string& path, struct stat& st, std::string& problem)
{
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        // ELOOP is what O_NOFOLLOW says of a link; ENXIO, of a FIFO nobody reads.
        if (lstat(path.c_str(), &link) == 0 && !S_ISREG(link.st_mode))
            problem = "debug.log: " +
                      std::string(S_ISLNK(link.st_mode) ? "is a link, not followed" : "is not a regular file");
        else
            problem = "debug.log: " + std::string(std::strerror(error));
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        problem = "debug.log: is not a regular file";
        return -1;
    }
    return fd;
}

} // namespace

bool EventLog::Append(const std::string& text)
{
    MakeParentFolders(path);
    struct stat st {};
    int fd = OpenLog(path, st, problem);
    if (fd < 0)
        return false;
    // One write per line, so that lines of two writers never interleave.
    const std::string line = Now() + " " + text + "\n";
    if (st.st_size > 0 && st.st_size + static_cast<long long>(line.size()) > kMaxSize) {
        // Full: this log becomes the one kept before it, and a new one starts.
        // Only the file opened is moved, not one put at the path since.
        struct stat now {};
        const bool same = lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
        close(fd);
        if (same && rename(path.c_str(), (path + ".1").c_str()) != 0) {
            problem = "debug.log: cannot move to debug.log.1: " + std::string(std::strerror(errno));
            return false;
        }
        fd = OpenLog(path, st, problem);
        if (fd < 0)
            return false;
    }
    const ssize_t n = write(fd, line.data(), line.size());
    const int error = errno;
    close(fd);
    if (n != static_cast<ssize_t>(line.size())) {
        problem = "debug.log: " + std::string(n < 0 ? std::strerror(error) : "short write");
        return false;
    }
    problem.clear();
    return true;
}

} // namespace velmora::compositor
