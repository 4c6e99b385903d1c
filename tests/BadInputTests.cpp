// Stored data of every wrong kind: the window opens, shows what it can,
// writes only what the user changes and never destroys what it could not read.

#include "WindowFixture.h"

#include <wx/statusbr.h>

#include <sys/stat.h>

#include <functional>

using namespace velmora::test;

namespace {

// These are the ten numeric value names that EveryNumeric fills with one and the same right-hand
// side, so a single case puts the wrong kind of data under all of them at once.
const char* kNumericNames[] = {"ColorizationGlassReflectionIntensity", "BlurDeviation", "RoundRectRadius",
                               "TextGlowMode", "ColorizationColorInactive", "ColorizationColorBalanceInactive",
                               "ColorizationBlurBalanceInactive", "ColorizationColorCaption",
                               "EnableLogging", "DisableGlassOnBattery"};

// Builds one line per name, each ending in a newline. For "dword:ffffff85" the first line is
// "ColorizationGlassReflectionIntensity"=dword:ffffff85.
std::string EveryNumeric(const std::string& value)
{
    std::string lines;
    for (const char* name : kNumericNames)
        lines += std::string("\"") + name + "\"=" + value + "\n";
    return lines;
}

// Builds a per-user export: kRegHeader, then the DWM section with `dwmLines` appended as given,
// then a Control Panel\Desktop section only when `desktopLines` is not empty.
std::string UserFileWith(const std::string& dwmLines, const std::string& desktopLines = "")
{
    std::string text = std::string(kRegHeader) + "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n" +
                       dwmLines;
    if (!desktopLines.empty())
        text += "\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n" + desktopLines;
    return text;
}

// Lists the four shapes the user file may take after the one change in OpensAndLosesNothing; each
// table row names the shape its damaged file must lead to.
enum class Change {
    Lands,      // the file then holds the new value line, and every other line as it was
    Refused,    // the file cannot be written or understood, and stays as it was
    NewFile,    // the file had nothing: it gets the header, the section and the value
    AfterCut,   // the new line follows a last line that had no end
};

// In one table row, `name` becomes the test's name, `prepare` damages the temporary store before
// the window opens, and `change` selects the check made after the logging box is ticked.
struct BadInput {
    const char* name;
    std::function<void(TempStore&)> prepare;
    // What checking "Сохранять все события в файл debug.log" does to the file.
    Change change;
};

// This is the exact line the ticked logging box must leave. Lands searches for it, and NewFile
// expects it as the file's only value line.
const std::string kLoggingLine = "\"EnableLogging\"=dword:00000001\n";

// The file without its EnableLogging lines.
std::string WithoutLogging(const std::string& text)
{
    // Walks the text line by line, each line keeping its newline, and drops every line that begins
    // with "EnableLogging"=, whatever section it sits in.
    std::string rest;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack a newline; it then runs to the end of the text and is kept whole.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        // rfind with position 0 can only match at the start, so this is a prefix test. A line that
        // contains the name further in is kept.
        if (line.rfind("\"EnableLogging\"=", 0) != 0)
            rest += line;
        start = end;
    }
    return rest;
}

class BadInputTest : public WindowTest, public ::testing::WithParamInterface<BadInput> {
protected:
    // Returns "<absent>" for a missing file, so a file that must stay absent is told apart from
    // one that was created empty.
    std::string Snapshot(const std::string& path) const
    {
        return TempStore::Exists(path) ? TempStore::ReadFile(path) : std::string("<absent>");
    }
};

} // namespace

TEST_P(BadInputTest, OpensAndLosesNothing)
{
    const BadInput& c = GetParam();
    // The damage goes in before the snapshots, so every later comparison is against the damaged
    // bytes.
    c.prepare(store);
    const std::string user = Snapshot(store.UserFile());
    const std::string machine = Snapshot(store.MachineFile());

    // Open, Save, Cancel and close with no change: no stored byte changes.
    Open();
    // Every control id from 100 to 122 must exist, whatever the stored data held.
    for (int id = 100; id <= 122; ++id)
        EXPECT_NE(window->FindWindow(id), nullptr) << id;
    // After Save, Cancel and close with nothing changed, both files must be byte for byte as they
    // were, damaged ones included.
    Save();
    Cancel();
    RequestClose();
    EXPECT_EQ(Snapshot(store.UserFile()), user);
    EXPECT_EQ(Snapshot(store.MachineFile()), machine);

    // One change by the user: that value and nothing else.
    Open();
    // The second opening changes one value. The file is read straight after the tick, so the
    // change must be written without Save.
    Check(ID_LOGGING_CHECK, true);
    const std::string after = Snapshot(store.UserFile());
    switch (c.change) {
    case Change::Refused:
        EXPECT_EQ(after, user);
        break;
    case Change::Lands:
        // Every EveryNumeric case already holds an EnableLogging line. Removing such lines from
        // both sides lets that value change while every other line must match exactly.
        EXPECT_NE(after.find(kLoggingLine), std::string::npos) << after;
        EXPECT_EQ(WithoutLogging(after), WithoutLogging(user));
        break;
    case Change::NewFile:
        // An empty file is replaced by the header, the DWM section and the new line, and nothing
        // more.
        EXPECT_EQ(after, std::string(kRegHeader) + "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n" +
                             kLoggingLine);
        break;
    case Change::AfterCut:
        // The cut last line is kept as it was and closed by a newline, and the new line follows
        // it.
        EXPECT_EQ(after, user + "\n" + kLoggingLine);
        break;
    }
    // Whatever the case, the user's change never writes the machine-wide file.
    EXPECT_EQ(Snapshot(store.MachineFile()), machine);
}

// Rows are named after `name`, so a failing row shows which damage it held.
INSTANTIATE_TEST_SUITE_P(
    Table, BadInputTest,
    ::testing::Values(
        BadInput{"textUnderNumericNames",
                 [](TempStore& s) { s.WriteUserFile(UserFileWith(EveryNumeric("\"12\""), "\"AutoColorization\"=\"1\"\n")); },
                 Change::Lands},
        BadInput{"numbersUnderTextNames",
                 [](TempStore& s) {
                     // This row stores numbers under the two path values, one as a dword and one
                     // as hex bytes.
                     s.WriteUserFile(UserFileWith("\"CustomThemeAtlas\"=dword:00000001\n"
                                                  "\"CustomThemeReflection\"=hex:00,01\n"));
                 },
                 Change::Lands},
        BadInput{"negative", [](TempStore& s) { s.WriteUserFile(UserFileWith(EveryNumeric("dword:ffffff85"))); },
                 Change::Lands},
        BadInput{"allBitsSet",
                 [](TempStore& s) {
                     // Every numeric name, and AutoColorization in the Desktop section, gets all
                     // 32 bits set.
                     s.WriteUserFile(UserFileWith(EveryNumeric("dword:ffffffff"), "\"AutoColorization\"=dword:ffffffff\n"));
                 },
                 Change::Lands},
        BadInput{"huge", [](TempStore& s) { s.WriteUserFile(UserFileWith(EveryNumeric("dword:7fffffff"))); }, Change::Lands},
        BadInput{"mostNegative", [](TempStore& s) { s.WriteUserFile(UserFileWith(EveryNumeric("dword:80000000"))); },
                 Change::Lands},
        BadInput{"unknownGlowModeAndRanges",
                 [](TempStore& s) {
                     // By GlowModeOf and GlowSizeOf, 0x00640009 is mode 9 with size 100.
                     // BlurDeviation is 1000, RoundRectRadius 99 and AutoColorization 7.
                     s.WriteUserFile(UserFileWith("\"TextGlowMode\"=dword:00640009\n\"BlurDeviation\"=dword:000003e8\n"
                                                  "\"RoundRectRadius\"=dword:00000063\n",
                                                  "\"AutoColorization\"=dword:00000007\n"));
                 },
                 Change::Lands},
        BadInput{"emptyAndLongPaths",
                 [](TempStore& s) {
                     // This row stores an empty path and one of more than 32 KiB; both must come
                     // through the logging change untouched.
                     s.WriteUserFile(UserFileWith("\"CustomThemeAtlas\"=\"\"\n\"CustomThemeReflection\"=\"/" +
                                                  std::string(32 * 1024, 'p') + ".png\"\n"));
                 },
                 Change::Lands},
        BadInput{"invalidUtf8Text",
                 [](TempStore& s) {
                     // Raw non-ASCII bytes sit inside a path value, and that line must come
                     // through the logging change untouched.
                     s.WriteUserFile(UserFileWith("\"CustomThemeAtlas\"=\"/tmp/\xc3\x28\xff.png\"\n"));
                 },
                 Change::Lands},
        BadInput{"emptyFile", [](TempStore& s) { s.WriteUserFile(""); }, Change::NewFile},
        BadInput{"binary",
                 [](TempStore& s) {
                     // 4096 bytes from a fixed formula, with no header or section, are refused as
                     // a whole.
                     std::string bytes;
                     for (int i = 0; i < 4096; ++i)
                         bytes += static_cast<char>((i * 7919) % 256);
                     s.WriteUserFile(bytes);
                 },
                 Change::Refused},
        BadInput{"truncatedMidLine",
                 [](TempStore& s) { s.WriteUserFile(UserFileWith("\"BlurDeviation\"=dword:00000021\n\"RoundRectRad")); },
                 Change::AfterCut},
        BadInput{"overOneMebibyte",
                 [](TempStore& s) {
                     // 1100 KiB of ';' puts the file over one mebibyte, and the whole file is
                     // refused even though a valid value line follows.
                     s.WriteUserFile(UserFileWith(std::string(1100 * 1024, ';') + "\n\"BlurDeviation\"=dword:00000021\n"));
                 },
                 Change::Refused},
        BadInput{"unreadable",
                 [](TempStore& s) {
                     // The file holds EnableLogging 0, then mode 0 takes every permission bit
                     // away, so it can be neither read nor rewritten.
                     s.WriteUserFile(UserFileWith("\"EnableLogging\"=dword:00000000\n"));
                     ::chmod(s.UserFile().c_str(), 0);
                 },
                 Change::Refused},
        BadInput{"readOnly",
                 [](TempStore& s) {
                     // Mode 0400 leaves read permission only: the file loads, but writing the
                     // change is refused.
                     s.WriteUserFile(UserFileWith("\"BlurDeviation\"=dword:00000021\n"));
                     ::chmod(s.UserFile().c_str(), 0400);
                 },
                 Change::Refused},
        BadInput{"folderIsAFile",
                 [](TempStore& s) {
                     // A plain file stands where the store's folder under the config home would
                     // be, so no user file can be created there.
                     TempStore::WriteFile(s.ConfigHome() + "/velmora", "not a folder");
                 },
                 Change::Refused},
        BadInput{"binaryMachineFileAndCompositorState",
                 [](TempStore& s) {
                     // The explicit length keeps the leading NUL byte, which the C-string
                     // constructor would stop at.
                     s.WriteMachineFile(std::string("\x00\x01garbage\xff", 11));
                     s.WriteCompositorStateFile("not a registry export\n");
                     // Only the user file is sound here, so the change must land in it while the
                     // damaged machine file stays as written.
                     s.WriteUserFile(UserFileWith("\"BlurDeviation\"=dword:00000021\n"));
                 },
                 Change::Lands}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, AnUnreadableCompositorStateIsNeitherShownNorReplaced)
{
    // A compositor state file that is no registry export must be left exactly as written, even
    // after a colour change.
    store.WriteCompositorStateFile("not a registry export\n");
    Open();
    // In manual mode the transparency slider's value becomes the alpha of the colour sent.
    Check(ID_AUTO_COLOUR_CHECK, false);
    Slide(ID_TRANSPARENCY_SLIDER, 100);
    // The file is compared byte for byte, so any rewrite of the state file fails here.
    EXPECT_EQ(store.ReadCompositorStateFile(), "not a registry export\n");
    EXPECT_EQ(SentSets().back().color >> 24, 100u) << "the set still reaches the entry point";
}

namespace {

// One line that is not valid UTF-8 or holds a NUL, somewhere in a file that
// holds other values too.
struct StrayLine {
    const char* name;
    std::string file;
    std::string stray; // the stray bytes, which must survive every write
};

// kOtherValues holds the three values every case must still show once loaded: radius 7, logging on
// and the reflection path /r.png.
const std::string kDwmSection = "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n";
const std::string kOtherValues = "\"RoundRectRadius\"=dword:00000007\n\"EnableLogging\"=dword:00000001\n"
                                 "\"CustomThemeReflection\"=\"/r.png\"\n";

class StrayLineTest : public WindowTest, public ::testing::WithParamInterface<StrayLine> {};

} // namespace

TEST_P(StrayLineTest, HidesOnlyItselfAndSurvivesEveryWrite)
{
    const StrayLine& c = GetParam();
    // Checks that each row's stray text really occurs in its file, so the survival checks below
    // search for bytes that were written.
    ASSERT_NE(c.file.find(c.stray), std::string::npos);
    store.WriteUserFile(c.file);
    Open();
    // An empty status bar means no store problem was reported, so one bad line does not make the
    // whole file count as unreadable.
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(), wxString()) << "the file is readable";
    EXPECT_EQ(Control<wxSpinCtrl>(ID_CORNER_RADIUS_SPIN)->GetValue(), 7);
    EXPECT_TRUE(Control<wxCheckBox>(ID_LOGGING_CHECK)->GetValue());
    EXPECT_EQ(Control<wxFilePickerCtrl>(ID_REFLECTION_PICKER)->GetPath(), "/r.png");
    // Only valueLineOfAToolsName stores the atlas, and it does so in the stray line itself. The
    // other rows store none, so the box is off in every row.
    EXPECT_FALSE(Control<wxCheckBox>(ID_ATLAS_CHECK)->GetValue()) << "a value in a stray line reads as absent";

    // Slider position 3 stores BlurDeviation 10 through BlurDeviationOf: 3 / 3 * 10 = 10.
    Slide(ID_BLUR_RADIUS_SLIDER, 3);
    EXPECT_EQ(UserNumber("BlurDeviation"), 10);
    // Unticking returns logging to what it was measured against, so the value disappears from the
    // user file instead of being written.
    Check(ID_LOGGING_CHECK, false);
    EXPECT_EQ(UserNumber("EnableLogging"), std::nullopt);
    const std::string written = store.ReadUserFile();
    // The stray bytes must be present after this rewrite and again after the one below.
    EXPECT_NE(written.find(c.stray), std::string::npos) << "the stray bytes are gone";

    // Cancel and close restore the file as loaded: the added blur is removed and logging is stored
    // as 1 again.
    Cancel();
    RequestClose();
    const std::string reverted = store.ReadUserFile();
    EXPECT_NE(reverted.find(c.stray), std::string::npos) << "the stray bytes are gone";
    EXPECT_EQ(UserNumber("BlurDeviation"), std::nullopt);
    EXPECT_EQ(UserNumber("EnableLogging"), 1);
    EXPECT_EQ(UserNumber("RoundRectRadius"), 7);
}

// The four rows place the stray line before the first section, inside the section with a NUL in a
// value, as the line of a value the tool reads, and as a last line with no newline. The length 12
// keeps that NUL inside the string.
INSTANTIATE_TEST_SUITE_P(
    Table, StrayLineTest,
    ::testing::Values(
        StrayLine{"beforeTheFirstSection", std::string(kRegHeader) + "\xff\xfe stray\n" + kDwmSection + kOtherValues,
                  "\xff\xfe stray\n"},
        StrayLine{"insideTheSection",
                  std::string(kRegHeader) + kDwmSection + "\"RoundRectRadius\"=dword:00000007\n" +
                      std::string("\"Odd\"=\"a\0b\"\n", 12) + "\"EnableLogging\"=dword:00000001\n"
                      "\"CustomThemeReflection\"=\"/r.png\"\n",
                  std::string("\"Odd\"=\"a\0b\"\n", 12)},
        StrayLine{"valueLineOfAToolsName",
                  std::string(kRegHeader) + kDwmSection + kOtherValues + "\"CustomThemeAtlas\"=\"/home/u/caf\xe9.png\"\n",
                  "\"CustomThemeAtlas\"=\"/home/u/caf\xe9.png\"\n"},
        StrayLine{"lastLineWithoutAnEnd", std::string(kRegHeader) + kDwmSection + kOtherValues + "\"Stray\"=\"\xe9\"",
                  "\"Stray\"=\"\xe9\""}),
    [](const ::testing::TestParamInfo<StrayLine>& info) { return std::string(info.param.name); });
