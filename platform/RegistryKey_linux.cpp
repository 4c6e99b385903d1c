#include "platform/RegistryKey.h"

#include "platform/linux/RegFile.h"
#include "platform/linux/StoreFile.h"

#include <utility>

// The registry on Linux: the per-user hive is a file the tool writes, the
// machine-wide hive a file it only reads. Nothing is held open between
// operations, so every operation sees the files as they are now.
namespace velmora::platform {
namespace {

// Keys that a Windows system always has; a write creates their section.
bool AlwaysExists(RegistryKey::Hive hive, const std::string& path)
{
    return hive == RegistryKey::Hive::CurrentUser &&
           (reg::SameName(path, "SOFTWARE\\Microsoft\\Windows\\DWM") || reg::SameName(path, "Control Panel\\Desktop"));
}

reg::KeyName KeyNameOf(RegistryKey::Hive hive, const std::string& path)
{
    return {hive, path};
}

std::string StoreFileOf(RegistryKey::Hive hive)
{
    return hive == RegistryKey::Hive::CurrentUser ? store::UserStorePath() : store::MachineStorePath();
}

// Applies `edit` to the per-user file. `holds` tells, for a document that the
// edit left unchanged, whether it already is as asked (the value is there, or
// it is absent for a deletion) rather than the key being missing.
//
// The file is first read without the lock, so that a write that would change
// nothing neither locks nor creates anything. Where what this process last
// saw of the file already shows a change, that read is left to the write's
// own read under the lock.
template <typename Edit, typename Holds> StoreStatus WriteUserFile(const std::string& keyPath, Edit edit, Holds holds)
{
    const std::string file = store::UserStorePath();
    if (file.empty())
        return StoreStatus::Failed;
    const bool create = AlwaysExists(RegistryKey::Hive::CurrentUser, keyPath);

    bool changes = false;
    if (const auto known = store::LastKnown(file)) {
        reg::RegDocument probe = *known;
        changes = edit(probe, create);
    }
    if (!changes) {
        StoreStatus read;
        const auto current = store::LoadShared(file, read, false);
        if (read != StoreStatus::Ok)
            return read;
        reg::RegDocument probe = *current;
        if (!edit(probe, create))
            return holds(*current, create) ? StoreStatus::Ok : StoreStatus::NotStorable;
    }

    bool held = true;
    const StoreStatus written = store::Update(
        file,
        [&](reg::RegDocument& doc) {
            if (edit(doc, create))
                return true;
            held = holds(doc, create);
            return false;
        },
        create);
    if (written != StoreStatus::Ok)
        return written;
    return held ? StoreStatus::Ok : StoreStatus::NotStorable;
}

// The hive's file as it is now; what cannot be read holds no values.
std::shared_ptr<const reg::RegDocument> LoadHive(RegistryKey::Hive hive)
{
    StoreStatus status;
    return store::LoadShared(StoreFileOf(hive), status);
}

} // namespace

RegistryKey::RegistryKey(Hive keyHive, std::string keyPath, View keyView)
    : hive(keyHive), path(std::move(keyPath)), view(keyView)
{}

RegistryKey::~RegistryKey() = default;

bool RegistryKey::QueryValue(const std::string& name, int32_t& value) const
{
    return LoadHive(hive)->QueryDword(KeyNameOf(hive, path), name, value);
}

bool RegistryKey::QueryValue(const std::string& name, std::string& value) const
{
    return LoadHive(hive)->QueryText(KeyNameOf(hive, path), name, value);
}

bool RegistryKey::HasValue(const std::string& name) const
{
    return LoadHive(hive)->HasValue(KeyNameOf(hive, path), name);
}

StoreStatus RegistryKey::ReadStatus() const
{
    const std::string file = StoreFileOf(hive);
    if (file.empty())
        return StoreStatus::Ok;
    StoreStatus status;
    store::LoadShared(file, status);
    return status;
}

std::string RegistryKey::StoreLocation() const
{
    return store::DisplayPath(StoreFileOf(hive));
}

StoreStatus RegistryKey::SetValue(const std::string& name, int32_t value)
{
    return SetNumbers({{name, value}});
}

StoreStatus RegistryKey::SetValue(const std::string& name, const std::string& value)
{
    if (hive != Hive::CurrentUser)
        return StoreStatus::NotStorable;
    const reg::KeyName key = KeyNameOf(hive, path);
    return WriteUserFile(
        path, [&](reg::RegDocument& doc, bool create) { return doc.SetText(key, name, value, create); },
        [&](const reg::RegDocument& doc, bool) {
            std::string stored;
            return doc.QueryText(key, name, stored) && stored == value;
        });
}

StoreStatus RegistryKey::DeleteValue(const std::string& name)
{
    return SetNumbers({{name, std::nullopt}});
}

StoreStatus RegistryKey::SetNumbers(const std::vector<NumberChange>& numbers)
{
    if (hive != Hive::CurrentUser)
        return StoreStatus::NotStorable;
    const reg::KeyName key = KeyNameOf(hive, path);
    return WriteUserFile(
        path,
        [&](reg::RegDocument& doc, bool create) {
            bool changed = false;
            for (const auto& [name, value] : numbers)
                changed |= value ? doc.SetDword(key, name, *value, create) : doc.Delete(key, name);
            return changed;
        },
        [&](const reg::RegDocument& doc, bool create) {
            for (const auto& [name, value] : numbers) {
                int32_t stored = 0;
                if (value ? !(doc.QueryDword(key, name, stored) && stored == *value) : !(create || doc.HasKey(key)))
                    return false;
            }
            return true;
        });
}

void RegistryKey::Close()
{
    // Nothing stays open between operations; the registry view has no meaning
    // on this platform.
    static_cast<void>(view);
}

struct RegistryReadBatch::State {
    store::ReadBatch batch;
};

RegistryReadBatch::RegistryReadBatch() : state(std::make_unique<State>())
{}

RegistryReadBatch::~RegistryReadBatch() = default;

} // namespace velmora::platform
