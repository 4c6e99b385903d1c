// Store files that are no well-formed export, cannot be read or written, or
// hold lines of stray bytes: the window opens, shows what it can, writes only
// what the user changes and never destroys what it could not read.

#include "BadInput.h"
#include "TestSandbox_linux.h"

#include <wx/statusbr.h>

#include <sys/stat.h>

using namespace velmora::test;

// These cases run through the same OpensAndLosesNothing test; TempStoreOf gives the temporary
// store behind the sandbox, so each case can write raw bytes straight into the files.
INSTANTIATE_TEST_SUITE_P(
    FileFormat, BadInputTest,
    ::testing::Values(BadInput{"invalidUtf8Text",
                               [](TestSandbox& sandbox) {
                                   TempStore& s = TempStoreOf(sandbox);
                                   s.WriteUserFile(UserFileWith("\"CustomThemeAtlas\"=\"/tmp/\xc3\x28\xff.png\"\n"));
                               },
                               Change::Lands},
                      BadInput{"emptyFile", [](TestSandbox& sandbox) { TempStoreOf(sandbox).WriteUserFile(""); },
                               Change::NewFile},
                      BadInput{"binary",
                               [](TestSandbox& sandbox) {
                                   TempStore& s = TempStoreOf(sandbox);
                                   std::string bytes;
                                   // 4096 bytes from a fixed formula, with no header or section,
                                   // which the case expects to be refused.
                                   for (int i = 0; i < 4096; ++i)
                                       bytes += static_cast<char>((i * 7919) % 256);
                                   s.WriteUserFile(bytes);
                               },
                               Change::Refused},
                      BadInput{"truncatedMidLine",
                               [](TestSandbox& sandbox) {
                                   // The file stops in the middle of a value name with no line
                                   // end, so the new line may only follow once a line end is
                                   // added.
                                   TempStoreOf(sandbox).WriteUserFile(
                                       UserFileWith("\"BlurDeviation\"=dword:00000021\n\"RoundRectRad"));
                               },
                               Change::AfterCut},
                      BadInput{"overOneMebibyte",
                               [](TestSandbox& sandbox) {
                                   TempStore& s = TempStoreOf(sandbox);
                                   // 1100 * 1024 = 1126400 semicolons, more than the 1048576 bytes
                                   // of a mebibyte; the valid line after them does not keep the
                                   // write from being refused.
                                   s.WriteUserFile(UserFileWith(std::string(1100 * 1024, ';') +
                                                                "\n\"BlurDeviation\"=dword:00000021\n"));
                               },
                               Change::Refused},
                      BadInput{"unreadable",
                               [](TestSandbox& sandbox) {
                                   TempStore& s = TempStoreOf(sandbox);
                                   // Mode 0 after the write, so the file exists but cannot be
                                   // opened for reading.
                                   s.WriteUserFile(UserFileWith("\"EnableLogging\"=dword:00000000\n"));
                                   ::chmod(s.UserFile().c_str(), 0);
                               },
                               Change::Refused},
                      BadInput{"readOnly",
                               [](TestSandbox& sandbox) {
                                   TempStore& s = TempStoreOf(sandbox);
                                   // Mode 0400 leaves the file readable but not writable, so the
                                   // click cannot land and the content must stay as it was.
                                   s.WriteUserFile(UserFileWith("\"BlurDeviation\"=dword:00000021\n"));
                                   ::chmod(s.UserFile().c_str(), 0400);
                               },
                               Change::Refused},
                      BadInput{"folderIsAFile",
                               [](TestSandbox& sandbox) {
                                   TempStore& s = TempStoreOf(sandbox);
                                   // A plain file takes the place of the velmora folder, so the
                                   // user file's path cannot exist; WriteFile makes the config
                                   // folder for it.
                                   TempStore::WriteFile(s.ConfigHome() + "/velmora", "not a folder");
                               },
                               Change::Refused},
                      BadInput{"binaryMachineFileAndCompositorState",
                               [](TestSandbox& sandbox) {
                                   TempStore& s = TempStoreOf(sandbox);
                                   // The explicit length keeps the embedded NUL bytes, where the
                                   // pointer-only constructor would stop at the first one.
                                   s.WriteMachineFile(std::string("\x00\x01garbage\xff", 11));
                                   s.WriteCompositorStateFile("not a registry export\n");
                                   // Only the user file is well formed; the change must land there
                                   // while the broken machine file keeps its bytes.
                                   s.WriteUserFile(UserFileWith("\"BlurDeviation\"=dword:00000021\n"));
                               },
                               Change::Lands}),
    BadInputName);

namespace {

// One line that is not valid UTF-8 or holds a NUL, somewhere in a file that
// holds other values too.
struct StrayLine {
    const char* name;
    std::string file;
    // Must be a substring of file, which the test asserts first.
    std::string stray; // the stray bytes, which must survive every write
};

const std::string kDwmSection = "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n";
// The values the window must show on opening: radius 7, logging checked and reflection /r.png.
const std::string kOtherValues = "\"RoundRectRadius\"=dword:00000007\n\"EnableLogging\"=dword:00000001\n"
                                 "\"CustomThemeReflection\"=\"/r.png\"\n";

class StrayLineTest : public WindowTest, public ::testing::WithParamInterface<StrayLine> {};

} // namespace

TEST_P(StrayLineTest, HidesOnlyItselfAndSurvivesEveryWrite)
{
    const StrayLine& c = GetParam();
    // Stops a case early if its stray bytes are missing from its own file, before the survival
    // checks could blame the window.
    ASSERT_NE(c.file.find(c.stray), std::string::npos);
    TempStore& store = TempStoreOf(sandbox);
    store.WriteUserFile(c.file);
    Open();
    // An empty status text is taken to mean the file was read without error despite the stray
    // line.
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(), wxString()) << "the file is readable";
    EXPECT_EQ(Control<wxSpinCtrl>(ID_CORNER_RADIUS_SPIN)->GetValue(), 7);
    EXPECT_TRUE(Control<wxCheckBox>(ID_LOGGING_CHECK)->GetValue());
    EXPECT_EQ(Control<wxFilePickerCtrl>(ID_REFLECTION_PICKER)->GetPath(), "/r.png");
    // In valueLineOfAToolsName the CustomThemeAtlas line itself holds the stray bytes, so the box
    // stays unchecked.
    EXPECT_FALSE(Control<wxCheckBox>(ID_ATLAS_CHECK)->GetValue()) << "a value in a stray line reads as absent";

    Slide(ID_BLUR_RADIUS_SLIDER, 3);
    // Each change is written at once, before any Save, so the store is read straight after it.
    EXPECT_EQ(UserNumber("BlurDeviation"), 10);
    Check(ID_LOGGING_CHECK, false);
    // Unchecking must leave no EnableLogging number in the store.
    EXPECT_EQ(UserNumber("EnableLogging"), std::nullopt);
    const std::string written = store.ReadUserFile();
    EXPECT_NE(written.find(c.stray), std::string::npos) << "the stray bytes are gone";

    // Cancel and then close must put back what was there: BlurDeviation absent as before, logging
    // 1, radius 7, and the stray bytes still present.
    Cancel();
    RequestClose();
    const std::string reverted = store.ReadUserFile();
    EXPECT_NE(reverted.find(c.stray), std::string::npos) << "the stray bytes are gone";
    EXPECT_EQ(UserNumber("BlurDeviation"), std::nullopt);
    EXPECT_EQ(UserNumber("EnableLogging"), 1);
    EXPECT_EQ(UserNumber("RoundRectRadius"), 7);
}

// insideTheSection builds its line with length 12, the line's exact size, so the NUL inside it is
// kept; in lastLineWithoutAnEnd the stray line is the file's unfinished last line. The lambda
// turns each const char* name into the string the test name needs.
INSTANTIATE_TEST_SUITE_P(
    Table, StrayLineTest,
    ::testing::Values(StrayLine{"beforeTheFirstSection",
                                std::string(kRegHeader) + "\xff\xfe stray\n" + kDwmSection + kOtherValues,
                                "\xff\xfe stray\n"},
                      StrayLine{"insideTheSection",
                                std::string(kRegHeader) + kDwmSection + "\"RoundRectRadius\"=dword:00000007\n" +
                                    std::string("\"Odd\"=\"a\0b\"\n", 12) +
                                    "\"EnableLogging\"=dword:00000001\n"
                                    "\"CustomThemeReflection\"=\"/r.png\"\n",
                                std::string("\"Odd\"=\"a\0b\"\n", 12)},
                      StrayLine{"valueLineOfAToolsName",
                                std::string(kRegHeader) + kDwmSection + kOtherValues +
                                    "\"CustomThemeAtlas\"=\"/home/u/caf\xe9.png\"\n",
                                "\"CustomThemeAtlas\"=\"/home/u/caf\xe9.png\"\n"},
                      StrayLine{"lastLineWithoutAnEnd",
                                std::string(kRegHeader) + kDwmSection + kOtherValues + "\"Stray\"=\"\xe9\"",
                                "\"Stray\"=\"\xe9\""}),
    [](const ::testing::TestParamInfo<StrayLine>& info) { return std::string(info.param.name); });
