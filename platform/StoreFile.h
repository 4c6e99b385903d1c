#pragma once

#include "platform/RegFile.h"

#include <functional>
#include <string>

// The registry-style store files: read as they are now, written under an
// advisory lock, atomically and durably. Failures are silent and lose nothing.
namespace velmora::store {

// Files larger than this are read but never rewritten.
constexpr long long kMaxWritableSize = 1024 * 1024;

// Reads and parses the file at `path`. A missing, unreadable or unparseable
// file gives false and an empty document.
bool Load(const std::string& path, reg::RegDocument& doc);

// Locks `path + ".lock"`, rereads the file under the lock, lets `edit` change
// the document and, when it reports a change, replaces the file by a flushed
// temporary file in the same folder (mode 0600). `createDirs` creates the
// file's missing folders (mode 0700). Returns true when the file was written.
// Nothing is written when the file cannot be understood, is too large, is not
// writable or its folder is not.
bool Update(const std::string& path, const std::function<bool(reg::RegDocument&)>& edit,
            bool createDirs);

// Where the store files are: per-user (written) and machine-wide (read only, empty
// when no configured folder holds one).
std::string UserStorePath();
std::string MachineStorePath();
// A per-user state file of the tool's own: $XDG_STATE_HOME/velmora/<file>.
std::string StateStorePath(const char* file);

} // namespace velmora::store
