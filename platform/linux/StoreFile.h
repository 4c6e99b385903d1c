#pragma once

#include "platform/linux/RegFile.h"
#include "platform/StoreStatus.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// The same, without a copy: the parsed file as it is now, shared with every
// reader of the same content. A file is parsed again only when its content
// changed: one whose device, inode, size, modification and change times
// (to the nanosecond), owner and mode are those of the last read is taken
// as it was, once its change time lay more than kSettledSeconds behind the
// clock when it was read (a later change cannot then leave the change time
// as it was); a file changed more recently, or whose change time is ahead
// of the clock, is read again and its bytes compared with the last ones.
// `inBatch` false reads the file as it is even inside a ReadBatch, as a
// write's check of what it would change must.
std::shared_ptr<const reg::RegDocument> LoadShared(const std::string& path, platform::StoreStatus& status,
                                                   bool inBatch = true);

// What this process last read or wrote at `path`, without looking at the file:
// it may be out of date, and serves only to tell early that a write will
// change the file (Update reads the file again under its lock). Null when
// nothing is known or the file was no registry export.
std::shared_ptr<const reg::RegDocument> LastKnown(const std::string& path);

// How long a file's change time must lie behind the clock before a cached
// parse is trusted without reading the file: a timestamp tick of the file
// system, with room for the clock of a file server.
constexpr int kSettledSeconds = 2;

// While one lives on a thread, every store read on that thread (LoadShared,
// Load) reads each file at most once, and later reads of it in the batch
// answer from that read: one set of queries sees one state of the files. A
// write through Update on the thread makes the next read of that file read
// it again. Batches nest; the outermost one counts.
class ReadBatch {
public:
    ReadBatch();
    ~ReadBatch();
    ReadBatch(const ReadBatch&) = delete;
    ReadBatch& operator=(const ReadBatch&) = delete;

    struct Reads;

private:
    std::unique_ptr<Reads> reads; // null for a batch inside another
};

// Locks `path + ".lock"` (waiting at most kLockWaitMs for another writer),
// rereads the file under the lock, lets `edit` change the document and, when
// it reports a change, replaces the file by a flushed temporary file in the
// same folder (mode 0600). `createDirs` creates the file's missing folders
// (mode 0700). Returns Ok when the file was written or the edit changed
// nothing; otherwise nothing is written and the reason is returned: the file
// cannot be read or understood, is too large, is not writable or its folder
// is not, the lock stayed taken, or the system refused the write. A symbolic
// link at `path` is written through: the file it leads to is replaced (its
// temporary file beside it) and the link stays; a link that leads to no
// file is BrokenLink.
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
// Every place a machine-wide store may be, most important first:
// velmora/machine.reg under each absolute folder of $XDG_CONFIG_DIRS
// (/etc/xdg when it is unset or empty), whether or not it exists.
std::vector<std::string> MachineStoreCandidates();
// A per-user state file of the tool's own: $XDG_STATE_HOME/velmora/<file>.
std::string StateStorePath(const char* file);

} // namespace velmora::store
