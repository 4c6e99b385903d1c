#pragma once

#include "platform/linux/RegFile.h"
#include "platform/StoreStatus.h"

#include <functional>
#include <string>

// Part of the Linux emulation of the registry: the store files that stand in
// for the hives, read as they are now, written under an advisory lock,
// atomically and durably. A write that cannot land says why and loses nothing.
namespace velmora::store {

// Files larger than this are read but never rewritten.
constexpr long long kMaxWritableSize = 1024 * 1024;

// Reads and parses the file at `path` into `doc`. A missing file is an empty
// document and Ok; a file that cannot be read or understood gives an empty
// document and the reason.
platform::StoreStatus Load(const std::string& path, reg::RegDocument& doc);

// Locks `path + ".lock"` (waiting at most kLockWaitMs for another writer),
// rereads the file under the lock, lets `edit` change the document and, when
// it reports a change, replaces the file by a flushed temporary file in the
// same folder (mode 0600). `createDirs` creates the file's missing folders
// (mode 0700). Returns Ok when the file was written or the edit changed
// nothing; otherwise nothing is written and the reason is returned: the file
// cannot be read or understood, is too large, is not writable or its folder
// is not, the lock stayed taken, or the system refused the write.
platform::StoreStatus Update(const std::string& path, const std::function<bool(reg::RegDocument&)>& edit,
                             bool createDirs);

// Most a write waits for another writer's lock, in milliseconds.
constexpr int kLockWaitMs = 1000;

// `path` as a person reads it: the home folder shown as "~".
std::string DisplayPath(const std::string& path);

// Where the store files are: per-user (written) and machine-wide (read only, empty
// when no configured folder holds one).
std::string UserStorePath();
std::string MachineStorePath();
// A per-user state file of the tool's own: $XDG_STATE_HOME/velmora/<file>.
std::string StateStorePath(const char* file);

} // namespace velmora::store
