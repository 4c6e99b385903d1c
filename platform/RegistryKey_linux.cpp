#include "platform/RegistryKey.h"

#include "platform/RegFile.h"
#include "platform/StoreFile.h"

#include <cerrno>
#include <utility>

#include <sys/stat.h>

// The registry on Linux: the per-user hive is a file the tool writes, the
// machine-wide hive a file it only reads. Nothing is held open between
// operations, so every operation sees the files as they are now.
namespace velmora::platform {
namespace {

// Keys that a Windows system always has; a write creates their section.
bool AlwaysExists(RegistryKey::Hive hive, const std::string& path) {
    return hive == RegistryKey::Hive::CurrentUser &&
           (reg::SameName(path, "SOFTWARE\\Microsoft\\Windows\\DWM") ||
            reg::SameName(path, "Control Panel\\Desktop"));
}

reg::KeyName KeyNameOf(RegistryKey::Hive hive, const std::string& path) {
    return {hive == RegistryKey::Hive::CurrentUser ? reg::Hive::CurrentUser : reg::Hive::LocalMachine, path};
}

std::string StoreFileOf(RegistryKey::Hive hive) {
    return hive == RegistryKey::Hive::CurrentUser ? store::UserStorePath() : store::MachineStorePath();
}

bool Missing(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Applies `edit` to the per-user file. `holds` tells, for a document that the
// edit left unchanged, whether it already is as asked (the value is there, or
// it is absent for a deletion) rather than the key being missing.
//
// The file is first read without the lock, so that a write that would change
// nothing neither locks nor creates anything.
template <typename Edit, typename Holds>
bool WriteUserFile(const std::string& keyPath, Edit edit, Holds holds) {
    const std::string file = store::UserStorePath();
    if (file.empty()) return false;
    const bool create = AlwaysExists(RegistryKey::Hive::CurrentUser, keyPath);

    reg::RegDocument current;
    if (!store::Load(file, current) && !Missing(file)) return false;  // a file that cannot be understood
    reg::RegDocument probe = current;
    if (!edit(probe, create)) return holds(current, create);

    bool held = false;
    const bool written = store::Update(
        file,
        [&](reg::RegDocument& doc) {
            if (edit(doc, create)) return true;
            held = holds(doc, create);
            return false;
        },
        create);
    return written || held;
}

} // namespace

RegistryKey::RegistryKey(Hive keyHive, std::string keyPath, View keyView)
    : hive(keyHive), path(std::move(keyPath)), view(keyView) {}

RegistryKey::~RegistryKey() = default;

bool RegistryKey::QueryValue(const std::string& name, int32_t& value) const {
    const std::string file = StoreFileOf(hive);
    if (file.empty()) return false;
    reg::RegDocument doc;
    store::Load(file, doc);
    return doc.QueryDword(KeyNameOf(hive, path), name, value);
}

bool RegistryKey::QueryValue(const std::string& name, std::string& value) const {
    const std::string file = StoreFileOf(hive);
    if (file.empty()) return false;
    reg::RegDocument doc;
    store::Load(file, doc);
    return doc.QueryText(KeyNameOf(hive, path), name, value);
}

bool RegistryKey::SetValue(const std::string& name, int32_t value) {
    if (hive != Hive::CurrentUser) return false;
    const reg::KeyName key = KeyNameOf(hive, path);
    return WriteUserFile(
        path, [&](reg::RegDocument& doc, bool create) { return doc.SetDword(key, name, value, create); },
        [&](const reg::RegDocument& doc, bool) {
            int32_t stored = 0;
            return doc.QueryDword(key, name, stored) && stored == value;
        });
}

bool RegistryKey::SetValue(const std::string& name, const std::string& value) {
    if (hive != Hive::CurrentUser) return false;
    const reg::KeyName key = KeyNameOf(hive, path);
    return WriteUserFile(
        path, [&](reg::RegDocument& doc, bool create) { return doc.SetText(key, name, value, create); },
        [&](const reg::RegDocument& doc, bool) {
            std::string stored;
            return doc.QueryText(key, name, stored) && stored == value;
        });
}

bool RegistryKey::DeleteValue(const std::string& name) {
    if (hive != Hive::CurrentUser) return false;
    const reg::KeyName key = KeyNameOf(hive, path);
    return WriteUserFile(
        path, [&](reg::RegDocument& doc, bool) { return doc.Delete(key, name); },
        [&](const reg::RegDocument& doc, bool create) { return create || doc.HasKey(key); });
}

void RegistryKey::Close() {
    // Nothing stays open between operations; the registry view has no meaning
    // on this platform.
    static_cast<void>(view);
}

} // namespace velmora::platform
