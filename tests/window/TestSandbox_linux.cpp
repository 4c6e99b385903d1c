// The window tests' sandbox on Linux: the store files in a temporary home
// that the XDG variables point at, and a compositor's message socket there.

#include "TestSandbox_linux.h"

#include "tests/support/FakeCompositor.h"

#include "platform/Compositor.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace velmora::test {

// Member order matters. The store is built first, so `folder` can copy its root and the compositor
// can use its runtime folder. The compositor's probe reads the user file at each message, which
// fills Message::probe. Members are destroyed in reverse, so the compositor goes before the store.
struct TestSandbox::Platform {
    TempStore store;
    std::string folder = store.Root();
    // The lambda keeps `this`. That holds only because Platform lives behind a unique_ptr and is
    // never moved.
    FakeCompositor compositor{store.RuntimeDir(), [this] { return store.ReadUserFile(); }};
};

TestSandbox::TestSandbox() : platform(std::make_unique<Platform>())
{}

TestSandbox::~TestSandbox() = default;

// Lets Linux tests reach the files directly, for chmod, links and sizes that the shared interface
// does not cover.
TempStore& TempStoreOf(TestSandbox& sandbox)
{
    return sandbox.Own().store;
}

void TestSandbox::WriteUserStore(const std::string& exportText)
{
    platform->store.WriteUserFile(exportText);
}

void TestSandbox::WriteMachineStore(const std::string& exportText)
{
    platform->store.WriteMachineFile(exportText);
}

std::string TestSandbox::UserContent() const
{
    return platform->store.ReadUserFile();
}

std::string TestSandbox::MachineContent() const
{
    return platform->store.ReadMachineFile();
}

namespace {

// The identity joins the inode, the modification time to the nanosecond, and the size. A rewrite
// with identical bytes still changes the Mark, through a new inode or a new time. An absent file
// gives empty content and "no file".
TestSandbox::Mark MarkOf(const std::string& path)
{
    if (!TempStore::Exists(path))
        return {"", "no file"};
    const TempStore::Identity id = TempStore::Identify(path);
    // The fixed words plus four numbers of at most 20 digits each come to about 112 characters,
    // well inside 160.
    char identity[160];
    std::snprintf(identity, sizeof identity, "inode %llu modified %lld.%09lld size %lld",
                  static_cast<unsigned long long>(id.inode), id.seconds, id.nanoseconds, id.size);
    return {TempStore::ReadFile(path), identity};
}

} // namespace

TestSandbox::Mark TestSandbox::UserMark() const
{
    return MarkOf(platform->store.UserFile());
}

TestSandbox::Mark TestSandbox::MachineMark() const
{
    return MarkOf(platform->store.MachineFile());
}

std::vector<TestSandbox::Message> TestSandbox::Messages() const
{
    std::vector<Message> messages;
    for (const FakeCompositor::Message& m : platform->compositor.Messages())
        messages.push_back({m.message, m.first, m.second, m.probe});
    return messages;
}

std::vector<uint32_t> TestSandbox::Codes() const
{
    return platform->compositor.Codes();
}

void TestSandbox::ClearMessages()
{
    platform->compositor.Clear();
}

// Writes the state file as export text that holds seven dwords in a fixed order. `%08x` turns a
// colour of 0x7f112233 into "color"=dword:7f112233.
void TestSandbox::SetCompositorParameters(const ColorizationParameters& p)
{
    // The emulated compositor's state file, as its write entry point keeps it.
    const struct {
        const char* name;
        uint32_t value;
    } words[] = {{"color", p.color},
                 {"afterglowColor", p.afterglowColor},
                 {"colorBalance", p.colorBalance},
                 {"afterglowBalance", p.afterglowBalance},
                 {"blurBalance", p.blurBalance},
                 {"sixthParameter", p.sixthParameter},
                 {"seventhParameter", p.seventhParameter}};
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Velmora\\Compositor]\n";
    for (const auto& word : words) {
        // The longest line, for "afterglowBalance", takes about 36 characters, well inside 96.
        char line[96];
        std::snprintf(line, sizeof line, "\"%s\"=dword:%08x\n", word.name, word.value);
        text += line;
    }
    platform->store.WriteCompositorStateFile(text);
}

ColorizationParameters TestSandbox::CompositorHolds() const
{
    ColorizationParameters p{};
    // Reads through the platform's resolved read entry point rather than parsing the file, so it
    // returns the last record written or set.
    velmora::platform::ResolveColorizationEntryPoints().get(&p);
    return p;
}

const std::string& TestSandbox::Folder() const
{
    return platform->folder;
}

std::string TestSandbox::InFolder(const std::string& relative) const
{
    // On Linux, '/' is already the platform's separator, so the relative part is joined as it
    // stands.
    return platform->folder + "/" + relative;
}

void TestSandbox::WriteFile(const std::string& path, const std::string& bytes)
{
    TempStore::WriteFile(path, bytes);
}

// Lets gtest print a Mark in a failed comparison, with the identity first and the content after
// it.
void PrintTo(const TestSandbox::Mark& mark, std::ostream* out)
{
    *out << "{" << mark.identity << ":\n" << mark.content << "}";
}

} // namespace velmora::test
