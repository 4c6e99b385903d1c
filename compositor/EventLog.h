#pragma once

#include <cstdint>
#include <string>

// debug.log in the compositor's state folder ($XDG_STATE_HOME/velmora): one
// line per event, the time first, appended while logging is on. The log is
// written only as a regular file of its own (a link, a FIFO or a device at
// its path is refused, never followed or waited on), and kept to kMaxSize:
// when a line would take it past that, it moves to debug.log.1 (replacing the
// one before) and a new log starts.
namespace velmora::compositor {

class EventLog {
public:
    // The log at `path`; StateLogPath() for the compositor's own.
    explicit EventLog(std::string path);

    // Appends "<UTC time with milliseconds> <text>". False, with the reason in
    // Problem(), when the line could not be written; the next line that lands
    // clears it.
    bool Append(const std::string& text);

    const std::string& Problem() const { return problem; }

    // The most a log file grows to, in bytes.
    static constexpr long long kMaxSize = 1024 * 1024;
    const std::string& Path() const { return path; }

private:
    std::string path;
    std::string problem;
};

std::string StateLogPath();

// Makes the folders above `path` that are missing, mode 0700.
void MakeParentFolders(const std::string& path);

// The name a message goes by in the log.
std::string MessageName(uint32_t message);

} // namespace velmora::compositor
