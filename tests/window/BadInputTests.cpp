// Stored values of every wrong type and range: the window opens, shows what
// it can, writes only what the user changes and never destroys what it could
// not read.

#include "BadInput.h"

using namespace velmora::test;

TEST_P(BadInputTest, OpensAndLosesNothing)
{
    const BadInput& c = GetParam();
    // The case writes its stored data first, so the marks below record exactly what it left.
    c.prepare(sandbox);
    const TestSandbox::Mark user = sandbox.UserMark();
    const TestSandbox::Mark machine = sandbox.MachineMark();

    // Open, Save, Cancel and close with no change: nothing stored changes.
    Open();
    // Every integer id from the slider to the logging box is checked, so each id in that range
    // must name a control even when the data is bad.
    for (int id = ID_BLUR_RADIUS_SLIDER; id <= ID_LOGGING_CHECK; ++id)
        EXPECT_NE(window->FindWindow(id), nullptr) << id;
    Save();
    Cancel();
    RequestClose();
    // Save, Cancel and closing without edits must leave both stores comparing equal to their
    // marks.
    EXPECT_EQ(sandbox.UserMark(), user);
    EXPECT_EQ(sandbox.MachineMark(), machine);

    // One change by the user: that value and nothing else.
    Open();
    Check(ID_LOGGING_CHECK, true);
    // Read right after the click, with no Save, so the change must reach the store as soon as the
    // box is checked.
    const TestSandbox::Mark after = sandbox.UserMark();
    switch (c.change) {
    case Change::Refused:
        EXPECT_EQ(after, user);
        break;
    case Change::Lands:
        // Stripping every EnableLogging line from both texts must leave them equal, so no other
        // line may change or move.
        EXPECT_NE(after.content.find(kLoggingLine), std::string::npos) << after.content;
        EXPECT_EQ(WithoutLogging(after.content), WithoutLogging(user.content));
        break;
    case Change::NewFile:
        EXPECT_EQ(after.content,
                  std::string(kRegHeader) + "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n" + kLoggingLine);
        break;
    case Change::AfterCut:
        // The cut last line, such as "RoundRectRad, gets its missing line end before the new line.
        EXPECT_EQ(after.content, user.content + "\n" + kLoggingLine);
        break;
    }
    // The machine store is never written, whatever the case.
    EXPECT_EQ(sandbox.MachineMark(), machine);
}

INSTANTIATE_TEST_SUITE_P(
    ValueKinds, BadInputTest,
    ::testing::Values(
        BadInput{"textUnderNumericNames",
                 [](TestSandbox& s) {
                     // Text values under names read as numbers, plus a text AutoColorization in
                     // the desktop section.
                     s.WriteUserStore(UserFileWith(EveryNumeric("\"12\""), "\"AutoColorization\"=\"1\"\n"));
                 },
                 Change::Lands},
        BadInput{"numbersUnderTextNames",
                 [](TestSandbox& s) {
                     s.WriteUserStore(UserFileWith("\"CustomThemeAtlas\"=dword:00000001\n"
                                                   "\"CustomThemeReflection\"=hex:00,01\n"));
                 },
                 Change::Lands},
        BadInput{"negative", [](TestSandbox& s) { s.WriteUserStore(UserFileWith(EveryNumeric("dword:ffffff85"))); },
                 Change::Lands},
        BadInput{"allBitsSet",
                 [](TestSandbox& s) {
                     s.WriteUserStore(
                         UserFileWith(EveryNumeric("dword:ffffffff"), "\"AutoColorization\"=dword:ffffffff\n"));
                 },
                 Change::Lands},
        BadInput{"huge", [](TestSandbox& s) { s.WriteUserStore(UserFileWith(EveryNumeric("dword:7fffffff"))); },
                 Change::Lands},
        BadInput{"mostNegative", [](TestSandbox& s) { s.WriteUserStore(UserFileWith(EveryNumeric("dword:80000000"))); },
                 Change::Lands},
        BadInput{"unknownGlowModeAndRanges",
                 [](TestSandbox& s) {
                     // Each case's data is wrong only in the way its name says, and every case in
                     // this list expects Change::Lands.
                     s.WriteUserStore(UserFileWith("\"TextGlowMode\"=dword:00640009\n\"BlurDeviation\"=dword:000003e8\n"
                                                   "\"RoundRectRadius\"=dword:00000063\n",
                                                   "\"AutoColorization\"=dword:00000007\n"));
                 },
                 Change::Lands},
        BadInput{"emptyAndLongPaths",
                 [](TestSandbox& s) {
                     // The second path has 32 * 1024 = 32768 'p' characters between its slash and
                     // .png.
                     s.WriteUserStore(UserFileWith("\"CustomThemeAtlas\"=\"\"\n\"CustomThemeReflection\"=\"/" +
                                                   std::string(32 * 1024, 'p') + ".png\"\n"));
                 },
                 Change::Lands}),
    BadInputName);
