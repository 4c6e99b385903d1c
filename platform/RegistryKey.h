#pragma once

#include <cstdint>
#include <string>

namespace velmora::platform {

// One registry key: a hive, a path and a registry view. Making a key opens
// nothing; every operation reaches the store as it is now. Failures are silent:
// a query that fails leaves the caller's variable untouched, a write that
// cannot be made has no effect.
class RegistryKey {
public:
    enum class Hive { CurrentUser, LocalMachine };
    enum class View { Default, Registry32, Registry64 };

    RegistryKey(Hive hive, std::string path, View view = View::Registry64);
    ~RegistryKey();

    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool QueryValue(const std::string& name, int32_t& value) const;
    bool QueryValue(const std::string& name, std::string& value) const;
    bool SetValue(const std::string& name, int32_t value);
    bool SetValue(const std::string& name, const std::string& value);
    bool DeleteValue(const std::string& name);

    // Releases whatever the key holds open; later operations open it again.
    void Close();

    Hive GetHive() const { return hive; }
    const std::string& GetPath() const { return path; }

private:
    Hive hive;
    std::string path;
    View view;
};

} // namespace velmora::platform
