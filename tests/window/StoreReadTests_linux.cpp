// How the window reads the store files: once for all the settings it loads,
// and without losing how a value was written: a per-user path stored as an
// expandable string (hex(2) holding %HOME%/…) keeps its reference when a
// revert or a pick would store the very text it expands to.

#include "tests/support/FileOpens.h"
#include "TestSandbox_linux.h"
#include "WindowFixture.h"

#include <cstdio>
#include <functional>

using namespace velmora::test;

namespace {

// "name"=hex(2):… of `text` with its terminating NUL, as an export writes it.
std::string ExpandableLine(const std::string& name, const std::string& text)
{
    std::string line = "\"" + name + "\"=hex(2):";
    char pair[8];
    for (size_t i = 0; i <= text.size(); ++i) {
        const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        std::snprintf(pair, sizeof pair, "%s%02x,00", i ? "," : "", c);
        line += pair;
    }
    return line;
}

struct ExpandableCase {
    const char* name;
    std::function<void(WindowTest&)> act; // what the user does before the window puts the baseline back
};

class ExpandableTextTest : public WindowTest, public ::testing::WithParamInterface<ExpandableCase> {
public:
    // The fixture's helpers, for the table's actions.
    using WindowTest::PickFile;
    using WindowTest::Slide;
};

} // namespace

TEST_P(ExpandableTextTest, ARevertKeepsTheReferenceWhereTheTextIsTheBaseline)
{
    TempStore& store = TempStoreOf(sandbox);
    const std::string home = store.Root() + "/home";
    TestSandbox::WriteFile(home + "/themes/atlas.png", "png");
    TestSandbox::WriteFile(home + "/themes/other.png", "png");
    const std::string file =
        MainKeyFile("HKEY_CURRENT_USER", {ExpandableLine("CustomThemeAtlas", "%HOME%/themes/atlas.png"),
                                          "\"BlurDeviation\"=dword:00000021"});
    store.WriteUserFile(file);

    for (int ending : {0, 1}) { // Cancel, then a close request
        SCOPED_TRACE(ending ? "close" : "cancel");
        Open();
        ASSERT_EQ(Control<wxFilePickerCtrl>(ID_ATLAS_PICKER)->GetPath(), home + "/themes/atlas.png");
        GetParam().act(*this);
        if (ending == 0)
            Cancel();
        RequestClose();
        EXPECT_EQ(store.ReadUserFile(), file) << "the expandable string is written back as plain text";
        EXPECT_EQ(UserText("CustomThemeAtlas"), home + "/themes/atlas.png");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExpandableTextTest,
    ::testing::Values(ExpandableCase{"nothingChanged", [](WindowTest&) {}},
                      ExpandableCase{
                          "anotherSettingChanged",
                          [](WindowTest& t) { static_cast<ExpandableTextTest&>(t).Slide(ID_BLUR_RADIUS_SLIDER, 2); }},
                      ExpandableCase{"theSamePictureChosenAgain",
                                     [](WindowTest& t) {
                                         static_cast<ExpandableTextTest&>(t).PickFile(
                                             ID_ATLAS_PICKER, std::string(std::getenv("HOME")) + "/themes/atlas.png");
                                     }}),
    [](const ::testing::TestParamInfo<ExpandableCase>& info) { return std::string(info.param.name); });

// Opening the window reads each store once, however many settings it holds;
// a setting changed by hand is still seen at the next opening.
TEST_F(WindowTest, OpeningReadsEachStoreOnce)
{
    TempStore& store = TempStoreOf(sandbox);
    store.WriteUserFile(MainKeyFile("HKEY_CURRENT_USER", {"\"BlurDeviation\"=dword:00000021"}));
    store.WriteMachineFile(MainKeyFile("HKEY_LOCAL_MACHINE", {"\"RoundRectRadius\"=dword:00000007"}));
    FileOpens user(store.UserFile()), machine(store.MachineFile());
    ASSERT_TRUE(user.Watching() && machine.Watching());
    for (const int slider : {10, 5}) {
        if (slider == 5)
            store.WriteUserFile(MainKeyFile("HKEY_CURRENT_USER", {"\"BlurDeviation\"=dword:00000010"}));
        user.Take();
        machine.Take();
        Open();
        EXPECT_EQ(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)->GetValue(), slider);
        EXPECT_EQ(Control<wxSpinCtrl>(ID_CORNER_RADIUS_SPIN)->GetValue(), 7);
        EXPECT_EQ(user.Take(), 1);
        EXPECT_EQ(machine.Take(), 1);
        CloseWindow();
    }
}
