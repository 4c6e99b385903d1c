// A registry key that the user may not write (or read) says so in the status
// bar, by key and reason; nothing is lost, and the next write that lands
// clears the line. (What a screen reader is given for the line is the
// annotation service's part, tested with a stand-in service in
// AccessibilityWinTests.cpp: Wine's own service keeps nothing.)

#include "TestSandbox_win.h"
#include "WindowFixture.h"

#include <wx/statusbr.h>

#include <sddl.h>

using namespace velmora::test;

namespace {

const std::string kStored = std::string(kRegHeader) + "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n"
                                                      "\"RoundRectRadius\"=dword:00000007\n";

// Everyone may do everything: the access a test puts back.
constexpr wchar_t kFullAccess[] = L"D:P(A;;KA;;;WD)";

// The main key's access list, narrowed by a test and put back when the object
// goes. The handle keeps the right to change the list whatever the list says.
class KeyAccess {
public:
    explicit KeyAccess(HKEY root)
    {
        RegCreateKeyExW(root, L"SOFTWARE\\Microsoft\\Windows\\DWM", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
    }
    ~KeyAccess()
    {
        Allow(kFullAccess);
        RegCloseKey(key);
    }
    KeyAccess(const KeyAccess&) = delete;
    KeyAccess& operator=(const KeyAccess&) = delete;

    // Gives the key the access list `sddl` (security descriptor text).
    void Allow(const wchar_t* sddl)
    {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
        EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
        LocalFree(descriptor);
    }

private:
    HKEY key = nullptr;
};

struct KeyProblem {
    const char* name;
    const wchar_t* access; // the key's access list while the window is open
    bool seenAtStart;      // the key cannot be read, which the window says as it opens
    bool writeRefused;     // a change cannot be stored
};

class KeyProblemTest : public WindowTest, public ::testing::WithParamInterface<KeyProblem> {
protected:
    wxStatusBar* Bar() const { return window->GetStatusBar(); }

    void ExpectStatus(const wxString& text) { EXPECT_EQ(Bar()->GetStatusText(), text); }

    static const wchar_t* Location() { return L"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM"; }
};

} // namespace

TEST_P(KeyProblemTest, TheStatusBarNamesTheKeyAndTheReason)
{
    const KeyProblem& c = GetParam();
    sandbox.WriteUserStore(kStored);
    const std::string before = sandbox.UserContent();
    KeyAccess access(UserRootOf(sandbox));
    access.Allow(c.access);

    Open();
    ASSERT_NE(Bar(), nullptr);
    ExpectStatus(c.seenAtStart ? wxString::Format(L"Не удалось прочитать %s: нет прав на чтение", Location())
                               : wxString());

    Check(ID_LOGGING_CHECK, true);
    EXPECT_TRUE(Control<wxCheckBox>(ID_LOGGING_CHECK)->GetValue()) << "the control keeps the user's choice";
    const wxString refused = wxString::Format(L"Не удалось сохранить %s: нет прав на запись", Location());
    ExpectStatus(c.writeRefused ? refused : wxString());
    Slide(ID_BLUR_RADIUS_SLIDER, 3);
    ExpectStatus(c.writeRefused ? refused : wxString());

    access.Allow(kFullAccess);
    if (c.writeRefused) {
        EXPECT_EQ(sandbox.UserContent(), before) << "nothing is written, nothing is lost";
    } else {
        EXPECT_EQ(UserNumber("EnableLogging"), 1);
        EXPECT_EQ(UserNumber("BlurDeviation"), 10);
        EXPECT_EQ(UserNumber("RoundRectRadius"), 7);
    }

    Slide(ID_BLUR_RADIUS_SLIDER, 4);
    ExpectStatus(wxString());
    EXPECT_EQ(UserNumber("BlurDeviation"), 13);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyProblemTest,
                         ::testing::Values(KeyProblem{"readOnlyKey", L"D:P(A;;KR;;;WD)", false, true},
                                           KeyProblem{"keyWithoutAccess", L"D:P", true, true},
                                           KeyProblem{"writeOnlyKey", L"D:P(A;;KW;;;WD)", true, false}),
                         [](const ::testing::TestParamInfo<KeyProblem>& info) { return std::string(info.param.name); });

// Cancel that cannot put the baseline back into a read-only key says so, and
// the key keeps what it held; once it can, Cancel lands and clears the line.
TEST_F(WindowTest, ARevertIntoAReadOnlyKeySaysSo)
{
    sandbox.WriteUserStore(kStored);
    KeyAccess access(UserRootOf(sandbox));
    Open();
    Slide(ID_BLUR_RADIUS_SLIDER, 3);
    Check(ID_LOGGING_CHECK, true);
    const std::string changed = sandbox.UserContent();
    access.Allow(L"D:P(A;;KR;;;WD)");
    Cancel();
    EXPECT_EQ(
        window->GetStatusBar()->GetStatusText(),
        wxString(L"Не удалось сохранить HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM: нет прав на запись"));
    EXPECT_EQ(sandbox.UserContent(), changed);

    access.Allow(kFullAccess);
    Cancel();
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(), wxString());
    EXPECT_EQ(UserNumber("BlurDeviation"), std::nullopt);
    EXPECT_EQ(UserNumber("EnableLogging"), std::nullopt);
    EXPECT_EQ(UserNumber("RoundRectRadius"), 7);
}

// A record the compositor refuses says so in the status line, and the
// compositor keeps the record it had, until a record lands; a setting that
// lands meanwhile says nothing of the colour parameters.
TEST_F(WindowTest, ARefusedColourRecordSaysSoUntilOneLands)
{
    Open();
    Check(ID_AUTO_COLOUR_CHECK, false);
    const uint32_t held = sandbox.CompositorHolds().color;
    SetCompositorWriteResult(sandbox, static_cast<int32_t>(0x80070005u)); // access denied
    sandbox.ClearMessages();
    Slide(ID_TRANSPARENCY_SLIDER, 100);
    const wxString refused(L"Не удалось сохранить параметры цвета диспетчера окон рабочего стола: ошибка записи");
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(), refused);
    EXPECT_EQ(sandbox.CompositorHolds().color, held);
    EXPECT_TRUE(sandbox.Codes().empty()) << "no record reached the compositor";

    Check(ID_LOGGING_CHECK, true);
    EXPECT_EQ(UserNumber("EnableLogging"), 1);
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(), refused);

    SetCompositorWriteResult(sandbox, 0);
    Slide(ID_TRANSPARENCY_SLIDER, 120);
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(), wxString());
    EXPECT_EQ(sandbox.CompositorHolds().color >> 24, 120u);
    EXPECT_EQ(sandbox.Codes(), (std::vector<uint32_t>{velmora::platform::kMessageParametersWritten}));
}
