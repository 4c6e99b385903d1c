#pragma once

// A throw-away home for the tool's files: a temporary folder with the XDG
// variables pointing into it, put back as they were when the object goes.
//
//   <root>/config         XDG_CONFIG_HOME   (velmora/user.reg)
//   <root>/xdg            XDG_CONFIG_DIRS   (velmora/machine.reg)
//   <root>/state          XDG_STATE_HOME    (velmora/compositor.reg)
//   <root>/runtime        XDG_RUNTIME_DIR   (created, mode 0700)
//
// HOME moves to <root>/home as well, so that nothing a test does can reach the
// real configuration. Only the runtime folder is made up front, so that a test
// can see the code under test create the others; the write helpers create what
// they need.

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::test {

// Sets or clears one environment variable and puts it back on destruction.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name(std::move(name))
    {
        if (const char* old = std::getenv(this->name.c_str()))
            previous = old;
        Set(value);
    }
    ~ScopedEnv() { Set(previous); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    std::string name;
    std::optional<std::string> previous;
};

class TempStore {
public:
    TempStore()
    {
        std::string pattern = TempBase() + "/velmora-test-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data()))
            throw std::runtime_error("mkdtemp failed");
        root = buffer.data();
        MakeDirs(RuntimeDir(), 0700);
        env.emplace_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", ConfigHome()));
        env.emplace_back(std::make_unique<ScopedEnv>("XDG_CONFIG_DIRS", ConfigDir()));
        env.emplace_back(std::make_unique<ScopedEnv>("XDG_STATE_HOME", StateHome()));
        env.emplace_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", RuntimeDir()));
        env.emplace_back(std::make_unique<ScopedEnv>("HOME", Root() + "/home"));
    }

    ~TempStore()
    {
        env.clear(); // puts every variable back
        RemoveTree(root);
    }

    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;

    const std::string& Root() const { return root; }
    std::string ConfigHome() const { return root + "/config"; }
    std::string ConfigDir() const { return root + "/xdg"; }
    std::string StateHome() const { return root + "/state"; }
    std::string RuntimeDir() const { return root + "/runtime"; }

    std::string UserFile() const { return ConfigHome() + "/velmora/user.reg"; }
    std::string MachineFile() const { return ConfigDir() + "/velmora/machine.reg"; }
    std::string CompositorStateFile() const { return StateHome() + "/velmora/compositor.reg"; }

    void WriteUserFile(const std::string& bytes) const { WriteFile(UserFile(), bytes); }
    void WriteMachineFile(const std::string& bytes) const { WriteFile(MachineFile(), bytes); }
    void WriteCompositorStateFile(const std::string& bytes) const { WriteFile(CompositorStateFile(), bytes); }
    std::string ReadUserFile() const { return ReadFile(UserFile()); }
    std::string ReadMachineFile() const { return ReadFile(MachineFile()); }
    std::string ReadCompositorStateFile() const { return ReadFile(CompositorStateFile()); }

    // Writes `bytes` to `path`, creating its folders (mode 0700).
    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        MakeDirs(path.substr(0, path.rfind('/')), 0700);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out.flush())
            throw std::runtime_error("cannot write " + path);
    }

    // The file's bytes; empty when it cannot be read or is no file.
    static std::string ReadFile(const std::string& path)
    {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::string();
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static bool Exists(const std::string& path)
    {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    }

    // What tells a file that was left alone from one that was rewritten, even
    // with the same bytes: its inode (a replacement is a new file), its
    // modification time and its size. All zero when the file does not exist.
    struct Identity {
        ino_t inode = 0;
        long long seconds = 0, nanoseconds = 0, size = 0;
        bool operator==(const Identity& o) const
        {
            return inode == o.inode && seconds == o.seconds && nanoseconds == o.nanoseconds && size == o.size;
        }
    };
    static Identity Identify(const std::string& path)
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return {};
        return {st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size};
    }

    // Permission bits of `path`, or -1 when it does not exist.
    static int Mode(const std::string& path)
    {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }

    // Names in a folder, without "." and "..".
    static std::vector<std::string> List(const std::string& dir)
    {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            ::closedir(d);
        }
        return names;
    }

    static void MakeDirs(const std::string& dir, mode_t mode)
    {
        if (dir.empty() || Exists(dir))
            return;
        MakeDirs(dir.substr(0, dir.rfind('/')), mode);
        if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot create " + dir);
        ::chmod(dir.c_str(), mode);
    }

private:
    static std::string TempBase()
    {
        const char* tmp = std::getenv("TMPDIR");
        return tmp && *tmp == '/' ? tmp : "/tmp";
    }

    // Removes a tree whatever the tests did to its modes.
    static void RemoveTree(const std::string& path)
    {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            return;
        if (S_ISDIR(st.st_mode)) {
            ::chmod(path.c_str(), 0700);
            for (const std::string& name : List(path))
                RemoveTree(path + "/" + name);
            ::rmdir(path.c_str());
        } else {
            ::unlink(path.c_str());
        }
    }

    std::string root;
    std::vector<std::unique_ptr<ScopedEnv>> env;
};

} // namespace velmora::test
