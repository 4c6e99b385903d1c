#include "platform/linux/StoreFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace velmora::store {

using platform::StoreStatus;

namespace {

// Anything past this is not a store file anyone wrote on purpose; it is not even read.
constexpr long long kMaxReadSize = 64LL * 1024 * 1024;

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor = -1) : fd(descriptor) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd; }
    bool Valid() const { return fd >= 0; }
    // Closes now and reports whether the close succeeded.
    bool Close()
    {
        const int f = fd;
        fd = -1;
        return f < 0 || ::close(f) == 0;
    }

private:
    int fd;
};

int OpenRetrying(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Permission checks that also hold for root, who passes every access() test:
// a cleared owner bit counts as no access.
bool Permits(const struct stat& st, mode_t ownerBits, const std::string& path, int accessMode)
{
    return (st.st_mode & ownerBits) == ownerBits && ::access(path.c_str(), accessMode) == 0;
}

std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The reason a system call failed with `error`; `denied` is what a refused
// access means at that step.
StoreStatus StatusOf(int error, StoreStatus denied)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return denied;
    case ENOSPC:
    case EDQUOT:
        return StoreStatus::NoSpace;
    case ENOTDIR:
        return StoreStatus::NotAFolder;
    case EISDIR:
        return StoreStatus::NotAFile;
    default:
        return StoreStatus::Failed;
    }
}

// Reads the whole file. `missing` tells a file that is not there (Ok, no bytes).
StoreStatus ReadFile(const std::string& path, std::string& bytes, struct stat& st, bool& missing)
{
    bytes.clear();
    missing = false;
    FileDescriptor fd(OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid()) {
        const int error = errno;
        struct stat link;
        if ((error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) || error == ELOOP)
            return StoreStatus::BrokenLink; // a link kept on purpose, whose file is gone
        missing = error == ENOENT;
        return missing ? StoreStatus::Ok : StatusOf(error, StoreStatus::Unreadable);
    }
    if (::fstat(fd.Get(), &st) != 0)
        return StoreStatus::Failed;
    if (!S_ISREG(st.st_mode))
        return StoreStatus::NotAFile;
    // The open shows that the system lets us read; a cleared owner bit still
    // counts as no access, for root too.
    if ((st.st_mode & S_IRUSR) == 0)
        return StoreStatus::Unreadable;
    if (st.st_size > kMaxReadSize)
        return StoreStatus::TooLarge;
    // Straight into the string, with room for a file that grew since fstat.
    size_t got = 0;
    bytes.resize(static_cast<size_t>(st.st_size) + 4096);
    while (true) {
        if (got == bytes.size()) {
            if (static_cast<long long>(got) > kMaxReadSize)
                return StoreStatus::TooLarge;
            bytes.resize(std::min<size_t>(got * 2, kMaxReadSize + 1));
        }
        const ssize_t n = ::read(fd.Get(), &bytes[got], bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return StoreStatus::Failed;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    if (static_cast<long long>(got) > kMaxReadSize)
        return StoreStatus::TooLarge;
    return StoreStatus::Ok;
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Whether `dir` is a folder the tool may create files in.
StoreStatus WritableFolder(const std::string& dir)
{
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0)
        return StatusOf(errno, StoreStatus::FolderReadOnly);
    if (!S_ISDIR(st.st_mode))
        return StoreStatus::NotAFolder;
    if (!Permits(st, S_IWUSR | S_IXUSR, dir, W_OK | X_OK))
        return StoreStatus::FolderReadOnly;
    return StoreStatus::Ok;
}

// Creates `dir` and its missing parents, each new one with mode 0700.
StoreStatus MakeDirectories(const std::string& dir)
{
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? StoreStatus::Ok : StoreStatus::NotAFolder;
    if (errno != ENOENT)
        return StatusOf(errno, StoreStatus::FolderReadOnly);
    const std::string parent = DirectoryOf(dir);
    if (parent != dir) {
        if (const StoreStatus made = MakeDirectories(parent); made != StoreStatus::Ok)
            return made;
    }
    if (const StoreStatus writable = WritableFolder(parent); writable != StoreStatus::Ok)
        return writable;
    if (::mkdir(dir.c_str(), 0700) != 0) {
        if (errno == EEXIST && ::stat(dir.c_str(), &st) == 0)
            return S_ISDIR(st.st_mode) ? StoreStatus::Ok : StoreStatus::NotAFolder;
        return StatusOf(errno, StoreStatus::FolderReadOnly);
    }
    ::chmod(dir.c_str(), 0700); // whatever the umask took away
    return StoreStatus::Ok;
}

// The file that a write to `path` lands in: `path` itself, or the file its
// symbolic links lead to, so that a store kept elsewhere (a repository of
// configuration files, say) is written there and the link stays a link. A
// link that leads to no file, or in a loop, is BrokenLink; a missing `path`
// is written where it is.
StoreStatus ResolveLinks(const std::string& path, std::string& target)
{
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return hops == 0 ? StoreStatus::Ok : StoreStatus::BrokenLink;
            return StatusOf(errno, StoreStatus::Unreadable);
        }
        if (!S_ISLNK(st.st_mode))
            return StoreStatus::Ok;
        if (hops == 40)
            return StoreStatus::BrokenLink; // as the system gives up on a loop
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size() - 1);
        if (n <= 0)
            return StoreStatus::BrokenLink;
        const std::string link(buffer.data(), static_cast<size_t>(n));
        target = link[0] == '/' ? link : DirectoryOf(target) + "/" + link;
    }
}

long long MonotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Takes the exclusive lock, waiting at most kLockWaitMs for a writer that
// holds it: a program that keeps it must not freeze the tool. The lock is
// tried every half millisecond, so that a writer waiting here finds the short
// gaps between the writes of another one that writes many values in a row.
StoreStatus Lock(int fd)
{
    const long long deadline = MonotonicMs() + kLockWaitMs;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return StoreStatus::Failed;
        if (MonotonicMs() >= deadline)
            return StoreStatus::Locked;
        const timespec pause{0, 500000};
        ::nanosleep(&pause, nullptr);
    }
    return StoreStatus::Ok;
}

// Temporary files are ".<name>.velmora-write-" and six letters or digits,
// beside the store file: a name only this tool makes, so that cleaning up
// never takes a file of anyone else's (a user's ".user.reg.backup", say).
std::string TemporaryPrefix(const std::string& base)
{
    return "." + base + ".velmora-write-";
}

// The six characters after the prefix.
bool IsTemporarySuffix(const std::string& name, size_t from)
{
    if (name.size() != from + 6)
        return false;
    for (size_t i = from; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// A temporary file left by a writer that died before its rename, in the
// folder open as `folder`. Called with the lock held: every live writer holds
// it while its temporary file exists, so any that is there now is stale.
void RemoveStaleTemporaries(int folder, const std::string& base)
{
    const std::string prefix = TemporaryPrefix(base);
    std::vector<std::string> stale;
    alignas(struct dirent64) char buffer[8192];
    ssize_t n;
    while ((n = ::getdents64(folder, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (name.compare(0, prefix.size(), prefix) == 0 && IsTemporarySuffix(std::string(name), prefix.size()))
                stale.emplace_back(name);
        }
    }
    for (const std::string& name : stale)
        ::unlinkat(folder, name.c_str(), 0);
}

// Whether this is the process's first write to `target`: the folder is looked
// through for temporary files of any name only then. Every later write
// replaces the one name writers use, so a writer that died since leaves
// nothing behind either, and no write pays for reading the folder.
bool FirstWriteTo(const std::string& target)
{
    static std::mutex mutex;
    static auto* written = new std::set<std::string>; // never destroyed: writers may run while the program ends
    const std::lock_guard<std::mutex> hold(mutex);
    return written->insert(target).second;
}

// Writes `bytes` to a flushed temporary file beside `path` and renames it over
// `path`; then flushes the folder, open as `folder`, so that the rename lasts.
// The temporary file has one name per store file: writers hold the lock while
// it exists, so no two use it at once, and one that a writer left when it died
// is removed here.
StoreStatus ReplaceFile(const std::string& dir, int folder, const std::string& path, const std::string& bytes)
{
    const std::string temporary = dir + "/" + TemporaryPrefix(BaseNameOf(path)) + "000000";
    ::unlink(temporary.c_str());
    FileDescriptor fd(OpenRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.Valid())
        return StatusOf(errno, StoreStatus::FolderReadOnly);
    const bool written = ::fchmod(fd.Get(), 0600) == 0 && WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0 &&
                         fd.Close() && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return StatusOf(error, StoreStatus::FolderReadOnly);
    }
    if (folder >= 0)
        ::fsync(folder);
    return StoreStatus::Ok;
}

std::string WithoutTrailingSlashes(std::string dir)
{
    while (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string HomeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    std::vector<char> buffer(16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return std::string();
}

} // namespace

namespace {

// ---- The parse cache

// Files larger than this are parsed at every read rather than kept: the
// cache's memory stays bounded whatever a file holds.
constexpr size_t kMaxCachedSize = 4 * 1024 * 1024;
// Files kept at once: the two stores and the compositor's state, and room
// for one more.
constexpr size_t kCachedFiles = 4;

// What a change of the file moves: its identity, its size, its times (the
// change time moves with every write, rename, chmod or chown, and cannot be
// set by hand), and what decides whether it may be read at all.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;

    static FileIdentity Of(const struct stat& st)
    {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, st.st_mode, st.st_uid, st.st_gid};
    }
    bool operator==(const FileIdentity& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec && mode == o.mode && owner == o.owner && group == o.group;
    }
};

timespec RealTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

bool Before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Whether content read from a file at `readAt` is all the file can hold while
// its identity stays: its change time lay well behind the clock then, so any
// later write gives it another. A change time close to the clock or ahead of
// it (a clock set back) proves nothing.
bool SettledAt(const timespec& changed, const timespec& readAt)
{
    const timespec limit{readAt.tv_sec - kSettledSeconds, readAt.tv_nsec};
    return Before(changed, limit);
}

struct CachedFile {
    std::string path;
    FileIdentity identity;
    timespec readAt{};
    bool settled = false;
    std::shared_ptr<const std::string> bytes; // never null; the parse shares them
    std::shared_ptr<const reg::RegDocument> doc;
    StoreStatus status = StoreStatus::Ok; // Ok or NotAnExport
};

class ParseCache {
public:
    // The entry for `path` when the file is known to be unchanged without
    // reading it; null otherwise.
    std::shared_ptr<const CachedFile> Settled(const std::string& path, const FileIdentity& identity,
                                              const timespec& now)
    {
        const std::lock_guard<std::mutex> hold(mutex);
        for (auto it = files.begin(); it != files.end(); ++it) {
            if ((*it)->path != path)
                continue;
            // A clock that went back since the read can give a later write the same change time.
            if (!(*it)->settled || !((*it)->identity == identity) || Before(now, (*it)->readAt))
                return nullptr;
            files.splice(files.begin(), files, it);
            return files.front();
        }
        return nullptr;
    }

    // The entry for `path`, whatever its state, to compare bytes with.
    std::shared_ptr<const CachedFile> Last(const std::string& path)
    {
        const std::lock_guard<std::mutex> hold(mutex);
        for (const auto& file : files)
            if (file->path == path)
                return file;
        return nullptr;
    }

    void Keep(std::shared_ptr<const CachedFile> file)
    {
        if (file->bytes->size() > kMaxCachedSize) {
            Forget(file->path);
            return;
        }
        const std::lock_guard<std::mutex> hold(mutex);
        files.remove_if([&](const auto& other) { return other->path == file->path; });
        files.push_front(std::move(file));
        while (files.size() > kCachedFiles)
            files.pop_back();
    }

    void Forget(const std::string& path)
    {
        const std::lock_guard<std::mutex> hold(mutex);
        files.remove_if([&](const auto& other) { return other->path == path; });
    }

private:
    std::mutex mutex;
    std::list<std::shared_ptr<const CachedFile>> files; // the most recently used first
};

ParseCache& Cache()
{
    static ParseCache* cache = new ParseCache; // never destroyed: readers may run while the program ends
    return *cache;
}

const std::shared_ptr<const reg::RegDocument>& EmptyDocument()
{
    static const auto* empty = new std::shared_ptr<const reg::RegDocument>(std::make_shared<reg::RegDocument>());
    return *empty;
}

// Reads and parses `path`, reusing the last parse when the bytes are the same.
std::shared_ptr<const reg::RegDocument> ReadAndParse(const std::string& path, StoreStatus& status)
{
    const timespec readAt = RealTime();
    std::string bytes;
    struct stat st;
    bool missing = false;
    status = ReadFile(path, bytes, st, missing);
    if (status != StoreStatus::Ok || missing) {
        Cache().Forget(path);
        return EmptyDocument();
    }
    auto file = std::make_shared<CachedFile>();
    file->path = path;
    file->identity = FileIdentity::Of(st);
    file->readAt = readAt;
    file->settled = SettledAt(st.st_ctim, readAt);
    if (const auto last = Cache().Last(path); last && *last->bytes == bytes) {
        file->bytes = last->bytes;
        file->doc = last->doc;
        file->status = last->status;
    } else {
        auto shared = std::make_shared<const std::string>(std::move(bytes));
        auto doc = std::make_shared<reg::RegDocument>();
        file->status = doc->Parse(shared) ? StoreStatus::Ok : StoreStatus::NotAnExport;
        file->bytes = std::move(shared);
        file->doc = std::move(doc);
    }
    status = file->status;
    auto doc = file->doc;
    Cache().Keep(std::move(file));
    return doc;
}

// Remembers what a write of this process left at `path`, parsed from the
// bytes written so that the document kept holds nothing but them. It is not
// settled (the write was just now), so readers compare the bytes until a read
// finds it settled.
void KeepWritten(const std::string& path, std::string bytes)
{
    auto file = std::make_shared<CachedFile>();
    file->path = path;
    file->readAt = RealTime();
    file->settled = false;
    file->bytes = std::make_shared<const std::string>(std::move(bytes));
    auto doc = std::make_shared<reg::RegDocument>();
    if (!doc->Parse(file->bytes)) {
        Cache().Forget(path);
        return;
    }
    file->doc = std::move(doc);
    Cache().Keep(std::move(file));
}

} // namespace

// ---- Batches of reads

struct ReadBatch::Reads {
    struct Read {
        std::shared_ptr<const reg::RegDocument> doc;
        StoreStatus status;
    };
    std::map<std::string, Read> files;
};

namespace {

thread_local ReadBatch::Reads* currentBatch = nullptr;

} // namespace

ReadBatch::ReadBatch()
{
    if (currentBatch)
        return;
    reads = std::make_unique<Reads>();
    currentBatch = reads.get();
}

ReadBatch::~ReadBatch()
{
    if (reads)
        currentBatch = nullptr;
}

namespace {

// The file as it is now, from the cache where it is known to be unchanged.
std::shared_ptr<const reg::RegDocument> LoadFresh(const std::string& path, StoreStatus& status)
{
    struct stat st;
    const timespec now = RealTime();
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (const auto settled = Cache().Settled(path, FileIdentity::Of(st), now)) {
            status = settled->status;
            return settled->doc;
        }
    }
    return ReadAndParse(path, status);
}

} // namespace

std::shared_ptr<const reg::RegDocument> LoadShared(const std::string& path, StoreStatus& status, bool inBatch)
{
    if (path.empty()) {
        status = StoreStatus::Failed;
        return EmptyDocument();
    }
    if (!inBatch || !currentBatch)
        return LoadFresh(path, status);
    if (const auto found = currentBatch->files.find(path); found != currentBatch->files.end()) {
        status = found->second.status;
        return found->second.doc;
    }
    auto doc = LoadFresh(path, status);
    currentBatch->files[path] = {doc, status};
    return doc;
}

std::shared_ptr<const reg::RegDocument> LastKnown(const std::string& path)
{
    const auto file = Cache().Last(path);
    return file && file->status == StoreStatus::Ok ? file->doc : nullptr;
}

StoreStatus Load(const std::string& path, reg::RegDocument& doc)
{
    StoreStatus status;
    doc = *LoadShared(path, status);
    return status;
}

StoreStatus Update(const std::string& path, const std::function<bool(reg::RegDocument&)>& edit, bool createDirs)
{
    if (path.empty())
        return StoreStatus::Failed;
    if (currentBatch)
        currentBatch->files.erase(path);
    std::string target;
    if (const StoreStatus resolved = ResolveLinks(path, target); resolved != StoreStatus::Ok)
        return resolved;
    const std::string dir = DirectoryOf(target);
    // The folders are made only when the folder is not there as it must be.
    StoreStatus writable = WritableFolder(dir);
    if (writable != StoreStatus::Ok && createDirs) {
        if (const StoreStatus made = MakeDirectories(dir); made != StoreStatus::Ok)
            return made;
        writable = WritableFolder(dir);
    }
    if (writable != StoreStatus::Ok)
        return writable == StoreStatus::FolderReadOnly || createDirs ? writable : StoreStatus::NotStorable;

    // The lock stays beside the store's own name, where every writer of the
    // store looks for it, and out of the folder a link leads to.
    const std::string lockPath = path + ".lock";
    int lockFd = OpenRetrying(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0 && errno == EACCES) // a lock file left read-only still locks
        lockFd = OpenRetrying(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const FileDescriptor lock(lockFd);
    if (!lock.Valid())
        return StatusOf(errno, StoreStatus::FolderReadOnly);
    if (const StoreStatus locked = Lock(lock.Get()); locked != StoreStatus::Ok)
        return locked;

    // Everything below sees the file as the last writer left it.
    std::string bytes;
    struct stat fileStat;
    bool missing = false;
    if (const StoreStatus read = ReadFile(target, bytes, fileStat, missing); read != StoreStatus::Ok)
        return read;
    if (!missing) {
        if (fileStat.st_size > kMaxWritableSize || static_cast<long long>(bytes.size()) > kMaxWritableSize)
            return StoreStatus::TooLarge;
        if (!Permits(fileStat, S_IWUSR, target, W_OK))
            return StoreStatus::FileReadOnly;
    }
    // The parse this process already holds of these very bytes, when it has one.
    reg::RegDocument doc;
    if (const auto last = Cache().Last(path); last && last->status == StoreStatus::Ok && *last->bytes == bytes)
        doc = *last->doc;
    else if (!doc.Parse(std::make_shared<const std::string>(std::move(bytes))))
        return StoreStatus::NotAnExport;
    if (!edit(doc))
        return StoreStatus::Ok;
    if (!doc.IsUnderstood())
        return StoreStatus::NotAnExport;

    // One descriptor of the folder serves the clean-up and the flush after the
    // rename. A folder that may be written but not read gets neither, as before.
    const FileDescriptor folder(OpenRetrying(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid() && FirstWriteTo(target))
        RemoveStaleTemporaries(folder.Get(), BaseNameOf(target));
    std::string written = doc.Serialize();
    const StoreStatus replaced = ReplaceFile(dir, folder.Get(), target, written);
    if (replaced == StoreStatus::Ok)
        KeepWritten(path, std::move(written));
    return replaced;
}

namespace {

// `<$variable or $HOME/homeRelative>/velmora/<file>`: a variable that is unset,
// empty or relative stands aside for the folder under the home. Empty
// without a home.
std::string XdgFile(const char* variable, const char* homeRelative, const char* file)
{
    std::string base;
    if (const char* value = std::getenv(variable); value && value[0] == '/') {
        base = value;
    } else {
        const std::string home = HomeDirectory();
        if (home.empty())
            return std::string();
        base = WithoutTrailingSlashes(home) + homeRelative;
    }
    return WithoutTrailingSlashes(base) + "/velmora/" + file;
}

} // namespace

std::string UserStorePath()
{
    return XdgFile("XDG_CONFIG_HOME", "/.config", "user.reg");
}

std::string StateStorePath(const char* file)
{
    return XdgFile("XDG_STATE_HOME", "/.local/state", file);
}

std::string DisplayPath(const std::string& path)
{
    const std::string home = WithoutTrailingSlashes(HomeDirectory());
    if (!home.empty() && path.size() > home.size() && path.compare(0, home.size(), home) == 0 &&
        path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}

std::vector<std::string> MachineStoreCandidates()
{
    const char* configured = std::getenv("XDG_CONFIG_DIRS");
    const std::string dirs = configured && *configured ? configured : "/etc/xdg";
    std::vector<std::string> paths;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir[0] != '/')
            continue;
        paths.push_back(WithoutTrailingSlashes(dir) + "/velmora/machine.reg");
    }
    return paths;
}

std::string MachineStorePath()
{
    for (const std::string& candidate : MachineStoreCandidates()) {
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return candidate;
    }
    return std::string();
}

} // namespace velmora::store
