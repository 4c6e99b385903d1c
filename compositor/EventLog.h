#pragma once

#include <cstdint>
#include <string>

// debug.log in the compositor's state folder ($XDG_STATE_HOME/velmora): one
// line per event, the time first, appended while logging is on.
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
