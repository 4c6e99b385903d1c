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

std::string StateLogPath() { return store::StateStorePath("debug.log"); }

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

EventLog::EventLog(std::string path) : path(std::move(path)) {}

bool EventLog::Append(const std::string& text)
{
    MakeParentFolders(path);
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = "debug.log: " + std::string(std::strerror(errno));
        return false;
    }
    // One write per line, so that lines of two writers never interleave.
    const std::string line = Now() + " " + text + "\n";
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
