// The registry on Windows. Every operation opens the key for what it needs and
// closes it again, so it sees the registry as it is now (a key deleted and made
// anew by another program is simply opened anew) and nothing stays open
// between operations. Names and texts are UTF-8 at this seam and UTF-16 in the
// registry.
#include "platform/RegistryKey.h"

#include "platform/win/Utf16.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::platform {

namespace {

using win::Utf16;
using win::Utf8;

HKEY RootOf(RegistryKey::Hive hive)
{
    return hive == RegistryKey::Hive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

REGSAM ViewFlag(RegistryKey::View view)
{
    switch (view) {
    case RegistryKey::View::Registry64:
        return KEY_WOW64_64KEY;
    case RegistryKey::View::Registry32:
        return KEY_WOW64_32KEY;
    case RegistryKey::View::Default:
        break;
    }
    return 0;
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    const size_t length = std::strlen(b);
    if (a.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Per-user keys that every Windows system has; a write creates them where they
// are missing all the same. No other key is ever created.
bool AlwaysExists(RegistryKey::Hive hive, const std::string& path)
{
    return hive == RegistryKey::Hive::CurrentUser &&
           (EqualsNoCase(path, "SOFTWARE\\Microsoft\\Windows\\DWM") || EqualsNoCase(path, "Control Panel\\Desktop"));
}

StoreStatus StatusOfWrite(LSTATUS error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return StoreStatus::Ok;
    case ERROR_ACCESS_DENIED:
        return StoreStatus::FileReadOnly;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return StoreStatus::NoSpace;
    default:
        return StoreStatus::Failed;
    }
}

class OpenKey {
public:
    OpenKey() = default;
    ~OpenKey() { Reset(); }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    HKEY* Out()
    {
        Reset();
        return &key;
    }
    HKEY Get() const { return key; }

private:
    void Reset()
    {
        if (key)
            RegCloseKey(key);
        key = nullptr;
    }
    HKEY key = nullptr;
};

LSTATUS Open(RegistryKey::Hive hive, const std::wstring& path, RegistryKey::View view, REGSAM access, OpenKey& key)
{
    return RegOpenKeyExW(RootOf(hive), path.c_str(), 0, access | ViewFlag(view), key.Out());
}

// A value's type and bytes, read whole even while another program changes it.
struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

std::optional<RawValue> ReadRaw(HKEY key, const std::wstring& name)
{
    RawValue value;
    DWORD size = 0;
    LSTATUS error = RegQueryValueExW(key, name.c_str(), nullptr, &value.type, nullptr, &size);
    for (int attempt = 0; attempt < 8 && error == ERROR_SUCCESS; ++attempt) {
        value.data.resize(size + sizeof(wchar_t)); // room for a terminator the value may lack
        DWORD got = size;
        error = RegQueryValueExW(key, name.c_str(), nullptr, &value.type, value.data.data(), &got);
        if (error == ERROR_SUCCESS) {
            value.data.resize(got);
            return value;
        }
        if (error == ERROR_MORE_DATA) { // grew between the two calls
            size = got;
            error = ERROR_SUCCESS;
        }
    }
    return std::nullopt;
}

// The text of a REG_SZ or REG_EXPAND_SZ value, up to its first NUL.
std::wstring TextOf(const RawValue& value)
{
    const size_t count = value.data.size() / sizeof(wchar_t);
    std::wstring text(count, L'\0');
    if (count)
        std::memcpy(text.data(), value.data.data(), count * sizeof(wchar_t));
    const size_t end = text.find(L'\0');
    if (end != std::wstring::npos)
        text.resize(end);
    return text;
}

std::optional<std::wstring> Expand(const std::wstring& text)
{
    std::wstring out(text.size() + 64, L'\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD capacity = static_cast<DWORD>(out.size());
        const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), out.data(), capacity);
        if (needed == 0)
            return std::nullopt;
        if (needed <= capacity) {
            out.resize(needed - 1); // without the terminator
            return out;
        }
        out.assign(needed, L'\0');
    }
    return std::nullopt;
}

std::optional<int32_t> DwordOf(const RawValue& value)
{
    if (value.type != REG_DWORD || value.data.size() != sizeof(DWORD))
        return std::nullopt;
    DWORD word;
    std::memcpy(&word, value.data.data(), sizeof word);
    return static_cast<int32_t>(word);
}

// What the write of one value through a per-user key needs: the key open for
// reading and writing, created first where `create` says so. Where the key may
// only be read, it is open for reading and `denied` tells so, so that a write
// that changes nothing can still succeed. Where it may only be written, it is
// open for writing and `blind` tells so: what it holds cannot be compared
// first, and the write is made. A missing key that is not created cannot hold
// the value.
struct WritableKey {
    OpenKey key;
    bool denied = false;
    bool blind = false;
};

StoreStatus OpenForWrite(RegistryKey::Hive hive, const std::wstring& widePath, RegistryKey::View view, bool create,
                         WritableKey& out)
{
    const REGSAM access = KEY_QUERY_VALUE | KEY_SET_VALUE;
    LSTATUS error = Open(hive, widePath, view, access, out.key);
    if (error == ERROR_FILE_NOT_FOUND) {
        if (!create)
            return StoreStatus::NotStorable;
        error = RegCreateKeyExW(RootOf(hive), widePath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                access | ViewFlag(view), nullptr, out.key.Out(), nullptr);
    }
    if (error == ERROR_ACCESS_DENIED) {
        if (Open(hive, widePath, view, KEY_SET_VALUE, out.key) == ERROR_SUCCESS) {
            out.blind = true;
            return StoreStatus::Ok;
        }
        out.denied = true;
        error = Open(hive, widePath, view, KEY_QUERY_VALUE, out.key);
        if (error != ERROR_SUCCESS)
            return StoreStatus::FileReadOnly;
    }
    return StatusOfWrite(error);
}

// A key's path and one of its value names in UTF-16; none where either is no
// valid UTF-8, as no key or value can have such a name.
struct WideNames {
    std::wstring path, name;
};

std::optional<WideNames> WideNamesOf(const std::string& path, const std::string& name)
{
    std::optional<std::wstring> widePath = Utf16(path), wideName = Utf16(name);
    if (!widePath || !wideName)
        return std::nullopt;
    return WideNames{std::move(*widePath), std::move(*wideName)};
}

// Opens the key for reading, for a look at the value `name`; false where the
// names cannot be named or the key cannot be opened.
bool OpenForRead(RegistryKey::Hive hive, const std::string& path, RegistryKey::View view, const std::string& name,
                 OpenKey& key, std::wstring& wideName)
{
    const std::optional<WideNames> names = WideNamesOf(path, name);
    if (!names || Open(hive, names->path, view, KEY_QUERY_VALUE, key) != ERROR_SUCCESS)
        return false;
    wideName = names->name;
    return true;
}

// Writes `data` as a value of `type` unless the value already is exactly that.
StoreStatus WriteValue(RegistryKey::Hive hive, const std::string& path, RegistryKey::View view, const std::string& name,
                       DWORD type, const void* data, DWORD size)
{
    const std::optional<WideNames> names = WideNamesOf(path, name);
    if (hive != RegistryKey::Hive::CurrentUser || !names)
        return StoreStatus::NotStorable;
    const std::wstring& wideName = names->name;

    // Nothing is created for a write that would change nothing: a missing key
    // holds no value, so only an existing one is looked at first.
    WritableKey key;
    StoreStatus status = OpenForWrite(hive, names->path, view, false, key);
    if (status == StoreStatus::NotStorable && AlwaysExists(hive, path))
        status = OpenForWrite(hive, names->path, view, true, key);
    if (status != StoreStatus::Ok)
        return status;

    if (const std::optional<RawValue> stored = key.blind ? std::nullopt : ReadRaw(key.key.Get(), wideName);
        stored && stored->type == type && stored->data.size() == size &&
        (size == 0 || std::memcmp(stored->data.data(), data, size) == 0))
        return StoreStatus::Ok;
    if (key.denied)
        return StoreStatus::FileReadOnly;
    return StatusOfWrite(
        RegSetValueExW(key.key.Get(), wideName.c_str(), 0, type, static_cast<const BYTE*>(data), size));
}

} // namespace

RegistryKey::RegistryKey(Hive keyHive, std::string keyPath, View keyView)
    : hive(keyHive), path(std::move(keyPath)), view(keyView)
{}

RegistryKey::~RegistryKey() = default;

bool RegistryKey::QueryValue(const std::string& name, int32_t& value) const
{
    OpenKey key;
    std::wstring wideName;
    if (!OpenForRead(hive, path, view, name, key, wideName))
        return false;
    const std::optional<RawValue> raw = ReadRaw(key.Get(), wideName);
    const std::optional<int32_t> word = raw ? DwordOf(*raw) : std::nullopt;
    if (!word)
        return false;
    value = *word;
    return true;
}

bool RegistryKey::QueryValue(const std::string& name, std::string& value) const
{
    OpenKey key;
    std::wstring wideName;
    if (!OpenForRead(hive, path, view, name, key, wideName))
        return false;
    const std::optional<RawValue> raw = ReadRaw(key.Get(), wideName);
    if (!raw || (raw->type != REG_SZ && raw->type != REG_EXPAND_SZ))
        return false;
    std::optional<std::wstring> text = TextOf(*raw);
    if (raw->type == REG_EXPAND_SZ)
        text = Expand(*text);
    const std::optional<std::string> utf8 = text ? Utf8(*text) : std::nullopt;
    if (!utf8)
        return false;
    value = *utf8;
    return true;
}

bool RegistryKey::HasValue(const std::string& name) const
{
    OpenKey key;
    std::wstring wideName;
    if (!OpenForRead(hive, path, view, name, key, wideName))
        return false;
    const LSTATUS error = RegQueryValueExW(key.Get(), wideName.c_str(), nullptr, nullptr, nullptr, nullptr);
    return error == ERROR_SUCCESS || error == ERROR_MORE_DATA;
}

StoreStatus RegistryKey::SetValue(const std::string& name, int32_t value)
{
    const DWORD word = static_cast<DWORD>(value);
    return WriteValue(hive, path, view, name, REG_DWORD, &word, sizeof word);
}

StoreStatus RegistryKey::SetValue(const std::string& name, const std::string& value)
{
    const std::optional<std::wstring> text = Utf16(value);
    // A NUL would end the text early: the registry cannot keep such a text.
    if (!text || text->find(L'\0') != std::wstring::npos || text->size() >= MAXDWORD / sizeof(wchar_t) - 1)
        return StoreStatus::NotStorable;
    return WriteValue(hive, path, view, name, REG_SZ, text->c_str(),
                      static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t)));
}

StoreStatus RegistryKey::DeleteValue(const std::string& name)
{
    const std::optional<WideNames> names = WideNamesOf(path, name);
    if (hive != Hive::CurrentUser || !names)
        return StoreStatus::NotStorable;
    const std::wstring& wideName = names->name;

    // A deletion never creates the key: where one of the keys that always
    // exist is missing, the value is absent, which is what was asked.
    WritableKey key;
    const StoreStatus status = OpenForWrite(hive, names->path, view, false, key);
    if (status == StoreStatus::NotStorable && AlwaysExists(hive, path))
        return StoreStatus::Ok;
    if (status != StoreStatus::Ok)
        return status;

    if (key.denied) {
        const LSTATUS error = RegQueryValueExW(key.key.Get(), wideName.c_str(), nullptr, nullptr, nullptr, nullptr);
        return error == ERROR_FILE_NOT_FOUND ? StoreStatus::Ok : StoreStatus::FileReadOnly;
    }
    const LSTATUS error = RegDeleteValueW(key.key.Get(), wideName.c_str());
    return error == ERROR_FILE_NOT_FOUND ? StoreStatus::Ok : StatusOfWrite(error);
}

// The registry keeps each value apart: the numbers are written one by one,
// and the first that could not be written says why.
StoreStatus RegistryKey::SetNumbers(const std::vector<NumberChange>& numbers)
{
    StoreStatus first = StoreStatus::Ok;
    for (const auto& [name, value] : numbers) {
        const StoreStatus status = value ? SetValue(name, *value) : DeleteValue(name);
        if (first == StoreStatus::Ok)
            first = status;
    }
    return first;
}

StoreStatus RegistryKey::ReadStatus() const
{
    const std::optional<std::wstring> widePath = Utf16(path);
    if (!widePath)
        return StoreStatus::Ok; // no key can have such a name: nothing stored
    OpenKey key;
    const LSTATUS error = Open(hive, *widePath, view, KEY_QUERY_VALUE, key);
    return error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND ? StoreStatus::Ok : StoreStatus::Unreadable;
}

std::string RegistryKey::StoreLocation() const
{
    std::string location = hive == Hive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
    if (!path.empty())
        location += '\\' + path;
    return location;
}

void RegistryKey::Close()
{
    // Every operation closes what it opened; nothing is held between them.
}

// The registry answers every query from memory of its own: a batch has nothing to keep.
struct RegistryReadBatch::State {};

RegistryReadBatch::RegistryReadBatch() = default;

RegistryReadBatch::~RegistryReadBatch() = default;

} // namespace velmora::platform
