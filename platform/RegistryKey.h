#pragma once

#include "platform/Hive.h"
#include "platform/StoreStatus.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::platform {

// One registry key: a hive, a path and a registry view. Making a key opens
// nothing; every operation reaches the store as it is now. A query that fails
// leaves the caller's variable untouched; a write that cannot be made has no
// effect and says why.
class RegistryKey {
public:
    using Hive = platform::Hive;
    enum class View { Default, Registry32, Registry64 };

    RegistryKey(Hive hive, std::string path, View view = View::Registry64);
    ~RegistryKey();

    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool QueryValue(const std::string& name, int32_t& value) const;
    bool QueryValue(const std::string& name, std::string& value) const;
    // Whether a value of that name is stored, of whatever type, readable or not.
    bool HasValue(const std::string& name) const;

    // Ok when the store now holds the value (or no longer holds it, for a
    // deletion; an absent value is no failure), else the reason nothing changed.
    StoreStatus SetValue(const std::string& name, int32_t value);
    StoreStatus SetValue(const std::string& name, const std::string& value);
    StoreStatus DeleteValue(const std::string& name);
    // Numbers of this key that change together, each set to its value or,
    // where it has none, deleted. Ok when the store now holds every one as
    // asked, else the reason. Where the store is one file they are written in
    // one go: no reader sees some of them changed and not the others.
    using NumberChange = std::pair<std::string, std::optional<int32_t>>;
    StoreStatus SetNumbers(const std::vector<NumberChange>& numbers);

    // Whether the store behind the key can be read: Ok when it can, or when
    // nothing has been stored yet; else the reason.
    StoreStatus ReadStatus() const;
    // Where the key's values are kept, as a person would name the place in a
    // message (the store file on a platform that keeps one).
    std::string StoreLocation() const;

    // Releases whatever the key holds open; later operations open it again.
    void Close();

    Hive GetHive() const { return hive; }
    const std::string& GetPath() const { return path; }

private:
    Hive hive;
    std::string path;
    View view;
};

// While one lives on a thread, the keys' queries on that thread reach each
// store once and answer from what they found: a load of every setting, or a
// redraw, reads each store one time and sees one state of it. A write on the
// thread is seen by the queries after it. Batches nest; the outermost counts.
class RegistryReadBatch {
public:
    RegistryReadBatch();
    ~RegistryReadBatch();
    RegistryReadBatch(const RegistryReadBatch&) = delete;
    RegistryReadBatch& operator=(const RegistryReadBatch&) = delete;

    struct State;

private:
    std::unique_ptr<State> state;
};

} // namespace velmora::platform
