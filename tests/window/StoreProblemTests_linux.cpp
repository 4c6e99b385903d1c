// A store that cannot be written (or read) says so in the status bar, by
// file and reason, for a screen reader too; nothing is lost, and the next
// write that lands clears the line.

#include "AccessibleText.h"
#include "TestSandbox_linux.h"
#include "WindowFixture.h"

#include <wx/statusbr.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

using namespace velmora::test;

namespace {

// One row of the table below: `prepare` breaks the store before the window opens, `mend` undoes
// the damage before the last change, `reason` is the text expected after the path in the status
// line, and `name` becomes the test's suffix.
struct StoreProblem {
    const char* name;
    std::function<void(TempStore&)> prepare;
    std::function<void(TempStore&)> mend;
    const wchar_t* reason;
    bool seenAtStart; // nothing can be read from the file's place, which the window says as it opens
};

// A minimal export holding a header and one value, so each case has real bytes for Snapshot to
// compare and for later writes to keep.
const std::string kStored = std::string(kRegHeader) + "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n"
                                                      "\"RoundRectRadius\"=dword:00000007\n";

// The folder the folder cases change: readOnlyFolder takes away its write permission and
// fileWhereTheFolderShouldBe puts a plain file in its place.
std::string UserFolder(const TempStore& s)
{
    return s.ConfigHome() + "/velmora";
}

// The bytes at the user file's place; what stands there when it is no file.
std::string Snapshot(const TempStore& s)
{
    // `stat` follows links, so the link cases see the target. A dangling link gives "<absent>",
    // and a link into dotfiles gives the target's bytes. A directory at the file's place is never
    // read as a file.
    struct stat st {};
    if (::stat(s.UserFile().c_str(), &st) != 0)
        return "<absent>";
    return S_ISREG(st.st_mode) ? TempStore::ReadFile(s.UserFile()) : "<not a file>";
}

class StoreProblemTest : public WindowTest, public ::testing::WithParamInterface<StoreProblem> {
protected:
    wxStatusBar* Bar() const { return window->GetStatusBar(); }

    // The status line as shown and as a screen reader reads it.
    void ExpectStatus(const wxString& text)
    {
        EXPECT_EQ(Bar()->GetStatusText(), text);
        // AccessibleNameOf returns a std::string, so the expected wxString is turned into UTF-8
        // before the comparison, and the Cyrillic text must match byte for byte.
        EXPECT_EQ(AccessibleNameOf(Bar()), text.utf8_string());
    }
};

} // namespace

// Two changes must each fail with the same save message and leave the bytes untouched. After
// `mend`, a third change must land and clear the line.
TEST_P(StoreProblemTest, TheStatusBarNamesTheFileAndTheReason)
{
    const StoreProblem& c = GetParam();
    TempStore& store = TempStoreOf(sandbox);
    // Runs before Open, so the window's first read already meets the broken store.
    c.prepare(store);
    // Taken after `prepare`, so it records the broken state itself, for example the oversized
    // bytes or "<absent>" for the dangling link.
    const std::string before = Snapshot(store);

    Open();
    ASSERT_NE(Bar(), nullptr);
    // When seenAtStart is false the store can be read, so the line stays empty until the first
    // write fails.
    ExpectStatus(c.seenAtStart ? wxString::Format(L"Не удалось прочитать %s: %s", store.UserFile(), c.reason)
                               : wxString());

    Check(ID_LOGGING_CHECK, true);
    EXPECT_TRUE(Control<wxCheckBox>(ID_LOGGING_CHECK)->GetValue()) << "the control keeps the user's choice";
    ExpectStatus(wxString::Format(L"Не удалось сохранить %s: %s", store.UserFile(), c.reason));
    EXPECT_TRUE(IsAccessibleStatusBar(Bar())) << "a screen reader finds the line as the window's status";
    // A second failing change shows the same message again. The message is neither cleared nor
    // added to.
    Slide(ID_BLUR_RADIUS_SLIDER, 3);
    ExpectStatus(wxString::Format(L"Не удалось сохранить %s: %s", store.UserFile(), c.reason));
    EXPECT_EQ(Snapshot(store), before) << "nothing is written, nothing is lost";

    // For notAnExport the mend removes the file, so the next write has to create it afresh. For
    // oversizedFile the mend puts back the small export.
    c.mend(store);
    Slide(ID_BLUR_RADIUS_SLIDER, 4);
    ExpectStatus(wxString());
    // Slider position 4 is read back as BlurDeviation 13, which proves the mended store took the
    // write.
    EXPECT_EQ(UserNumber("BlurDeviation"), 13);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoreProblemTest,
    ::testing::Values(
        StoreProblem{"readOnlyFile",
                     [](TempStore& s) {
                         // Mode 0400 leaves the file readable, so the window opens without a
                         // message, and only saving is refused.
                         s.WriteUserFile(kStored);
                         ::chmod(s.UserFile().c_str(), 0400);
                     },
                     [](TempStore& s) { ::chmod(s.UserFile().c_str(), 0600); }, L"нет прав на запись", false},
        StoreProblem{"readOnlyFolder",
                     [](TempStore& s) {
                         // The file itself is untouched and readable. Only its folder loses write
                         // permission, and that yields a reason of its own.
                         s.WriteUserFile(kStored);
                         ::chmod(UserFolder(s).c_str(), 0500);
                     },
                     [](TempStore& s) { ::chmod(UserFolder(s).c_str(), 0700); }, L"нет прав на запись в папку", false},
        StoreProblem{"oversizedFile",
                     [](TempStore& s) { s.WriteUserFile(kStored + std::string(1100 * 1024, ';') + "\n"); },
                     [](TempStore& s) { s.WriteUserFile(kStored); }, L"файл слишком большой", false},
        StoreProblem{"notAnExport", [](TempStore& s) { s.WriteUserFile("colour = blue\n"); },
                     [](TempStore& s) { ::unlink(s.UserFile().c_str()); }, L"не файл экспорта реестра", true},
        StoreProblem{"unreadableFile",
                     [](TempStore& s) {
                         // Mode 0 refuses reading as well, so the opening message and the save
                         // message carry the same reason.
                         s.WriteUserFile(kStored);
                         ::chmod(s.UserFile().c_str(), 0);
                     },
                     [](TempStore& s) { ::chmod(s.UserFile().c_str(), 0600); }, L"нет прав на чтение", true},
        StoreProblem{"folderWhereTheFileShouldBe", [](TempStore& s) { TempStore::MakeDirs(s.UserFile(), 0700); },
                     [](TempStore& s) { ::rmdir(s.UserFile().c_str()); }, L"на месте файла не обычный файл", true},
        StoreProblem{"fileWhereTheFolderShouldBe",
                     [](TempStore& s) { TempStore::WriteFile(UserFolder(s), "not a folder"); },
                     [](TempStore& s) { ::unlink(UserFolder(s).c_str()); }, L"на месте папки файл", true},
        StoreProblem{"linkToAFileThatIsGone",
                     [](TempStore& s) {
                         // The link points into a dotfiles folder that does not exist yet. The
                         // mend writes the target, making its folder, so the final write goes
                         // through the link.
                         TempStore::MakeDirs(UserFolder(s), 0700);
                         ::symlink((s.Root() + "/dotfiles/user.reg").c_str(), s.UserFile().c_str());
                     },
                     [](TempStore& s) { TempStore::WriteFile(s.Root() + "/dotfiles/user.reg", kStored); },
                     L"ссылка ведёт к несуществующему файлу", true},
        StoreProblem{"linkIntoAReadOnlyFolder",
                     [](TempStore& s) {
                         // The target exists and can be read, but its folder is read-only. The
                         // expected message still names the link's path, with the folder reason
                         // that readOnlyFolder uses.
                         TempStore::WriteFile(s.Root() + "/dotfiles/user.reg", kStored);
                         ::chmod((s.Root() + "/dotfiles").c_str(), 0500);
                         TempStore::MakeDirs(UserFolder(s), 0700);
                         ::symlink((s.Root() + "/dotfiles/user.reg").c_str(), s.UserFile().c_str());
                     },
                     [](TempStore& s) { ::chmod((s.Root() + "/dotfiles").c_str(), 0700); },
                     L"нет прав на запись в папку", false}),
    [](const ::testing::TestParamInfo<StoreProblem>& info) { return std::string(info.param.name); });

namespace {
class StoreProblemWindowTest : public WindowTest {
protected:
    // Compares only the shown text, without the accessible name that ExpectStatus also checks.
    wxString Status() const { return window->GetStatusBar()->GetStatusText(); }
};
} // namespace

// The colour parameters have their own store: its problem shows until a set
// of them lands, whatever the settings store does meanwhile, and the other
// way round.
TEST_F(StoreProblemWindowTest, EachStoreKeepsItsOwnProblem)
{
    TempStore& store = TempStoreOf(sandbox);
    // A header-only state file set to 0400 can be read, so the window opens with an empty line.
    store.WriteCompositorStateFile(std::string(kRegHeader));
    ::chmod(store.CompositorStateFile().c_str(), 0400);
    Open();
    EXPECT_EQ(Status(), wxString());
    // With automatic colour off, the transparency change below must write the colour parameters,
    // and that write meets the read-only state file.
    Check(ID_AUTO_COLOUR_CHECK, false);
    Slide(ID_TRANSPARENCY_SLIDER, 100);
    const wxString colours =
        wxString::Format(L"Не удалось сохранить %s: нет прав на запись", store.CompositorStateFile());
    EXPECT_EQ(Status(), colours);
    EXPECT_EQ(store.ReadCompositorStateFile(), std::string(kRegHeader));

    // This setting lands in the user file, yet the colour problem stays shown.
    Check(ID_LOGGING_CHECK, true);
    EXPECT_EQ(UserNumber("EnableLogging"), 1);
    EXPECT_EQ(Status(), colours) << "a setting that lands says nothing of the colour parameters";

    ::chmod(store.UserFile().c_str(), 0400);
    // The user file is now read-only too, and the settings failure replaces the colour message.
    Check(ID_LOGGING_CHECK, false);
    const wxString settings = wxString::Format(L"Не удалось сохранить %s: нет прав на запись", store.UserFile());
    EXPECT_EQ(Status(), settings) << "the latest problem shows";

    ::chmod(store.CompositorStateFile().c_str(), 0600);
    // The colour write lands now, but the line keeps the settings problem, because only a write to
    // that store clears it.
    Slide(ID_TRANSPARENCY_SLIDER, 120);
    EXPECT_EQ(Status(), settings) << "the settings store still cannot be written";
    ::chmod(store.UserFile().c_str(), 0600);
    // The control already holds false from the refused attempt. This Check must still lead to a
    // save, since the line clears and the value is gone.
    Check(ID_LOGGING_CHECK, false);
    EXPECT_EQ(Status(), wxString()) << "both stores are written again";
    // Logging turned off is read back as no value at all rather than 0.
    EXPECT_EQ(UserNumber("EnableLogging"), std::nullopt);
}

// Cancel that cannot put the baseline back says so, and the file keeps what
// it held; once it can, Cancel lands and clears the line.
TEST_F(StoreProblemWindowTest, ARevertThatCannotBeWrittenSaysSo)
{
    TempStore& store = TempStoreOf(sandbox);
    Open();
    Slide(ID_BLUR_RADIUS_SLIDER, 3);
    Check(ID_LOGGING_CHECK, true);
    // Both changes have landed; this is the content a refused Cancel must leave in place.
    const std::string changed = store.ReadUserFile();
    ::chmod(store.UserFile().c_str(), 0400);
    // The store is read-only at this point, so the revert to the baseline is refused.
    Cancel();
    EXPECT_EQ(Status(), wxString::Format(L"Не удалось сохранить %s: нет прав на запись", store.UserFile()));
    EXPECT_EQ(store.ReadUserFile(), changed);

    ::chmod(store.UserFile().c_str(), 0600);
    // A refused Cancel leaves the window able to Cancel again. This time the baseline lands, and
    // it held neither value.
    Cancel();
    EXPECT_EQ(Status(), wxString());
    EXPECT_EQ(UserNumber("BlurDeviation"), std::nullopt);
    EXPECT_EQ(UserNumber("EnableLogging"), std::nullopt);
}
