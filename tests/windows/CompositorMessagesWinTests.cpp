// Messages to the compositor's window, played by a window of class "Dwm" in a
// helper process of its own.
#include "platform/Compositor.h"

#include "tests/windows/helpers/CompositorWindowProtocol.h"
#include "tests/windows/helpers/WinTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using velmora::platform::kMessageColorizationChanged;
using velmora::platform::kMessageParametersWritten;
using velmora::platform::kMessageThemeChanged;
using velmora::platform::kMessageTimeoutMs;
using velmora::platform::SendCompositorMessage;
using namespace velmora::test;

namespace {

ULONGLONG Now()
{
    return GetTickCount64();
}

std::string LogLine(uint32_t message)
{
    return std::to_string(message) + " 0 0\n";
}

class CompositorMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(FindWindowW(L"Dwm", nullptr), nullptr) << "a compositor window is left from before";
        logPath = folder.Path() + L"messages.log";
    }

    // Starts the helper in `mode` and waits until its window exists.
    void StartCompositor(const wchar_t* mode)
    {
        const std::wstring eventName =
            L"velmora-test-ready-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(Now());
        const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
        ASSERT_NE(ready, nullptr);
        compositor = std::make_unique<ChildProcess>(ProgramFolder() + L"velmora_test_compositor_window.exe",
                                                    std::vector<std::wstring>{mode, logPath, eventName});
        const DWORD waited = WaitForSingleObject(ready, 30000);
        CloseHandle(ready);
        ASSERT_TRUE(compositor->Started());
        ASSERT_EQ(waited, WAIT_OBJECT_0) << "the compositor window did not come up";
        const HWND window = FindWindowW(L"Dwm", nullptr);
        ASSERT_NE(window, nullptr);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        ASSERT_EQ(owner, compositor->Id());
    }

    void TearDown() override
    {
        compositor.reset();
        // The window goes with its process.
        for (int i = 0; i < 100 && FindWindowW(L"Dwm", nullptr); ++i)
            Sleep(50);
    }

    TemporaryFolder folder;
    std::wstring logPath;
    std::unique_ptr<ChildProcess> compositor;
};

TEST_F(CompositorMessagesTest, WithoutACompositorWindowNothingIsSent)
{
    for (const uint32_t message : {kMessageThemeChanged, kMessageColorizationChanged})
        EXPECT_FALSE(SendCompositorMessage(message));
}

// The send returns once the compositor has handled the message: each one is
// in the compositor's log when its send returns, with both parameters 0.
TEST_F(CompositorMessagesTest, EachMessageIsHandledBeforeTheSendReturns)
{
    StartCompositor(L"answer");
    std::string expected;
    for (const uint32_t message :
         {kMessageThemeChanged, kMessageColorizationChanged, kMessageParametersWritten, kMessageColorizationChanged}) {
        SCOPED_TRACE(message);
        EXPECT_TRUE(SendCompositorMessage(message));
        expected += LogLine(message);
        EXPECT_EQ(ReadWholeFile(logPath), expected);
    }
}

// A compositor that never answers holds the send for the bound, not longer.
TEST_F(CompositorMessagesTest, AnUnansweringCompositorCostsAtMostTheBound)
{
    StartCompositor(L"silent");
    for (const uint32_t message : {kMessageThemeChanged, kMessageColorizationChanged}) {
        const ULONGLONG start = Now();
        EXPECT_TRUE(SendCompositorMessage(message));
        EXPECT_LE(Now() - start, static_cast<ULONGLONG>(kMessageTimeoutMs) + 1500);
    }
    EXPECT_EQ(ReadWholeFile(logPath), "");
}

// The tests' own window, which the helper sends to in "callback" mode.
class CallerWindow {
public:
    CallerWindow()
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kCallerClass;
        RegisterClassW(&windowClass);
        window = CreateWindowExW(0, kCallerClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, windowClass.hInstance,
                                 nullptr);
        handled = 0;
    }
    ~CallerWindow()
    {
        if (window)
            DestroyWindow(window);
    }
    bool Exists() const { return window != nullptr; }
    static int Handled() { return handled; }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == kCallbackMessage) {
            ++handled;
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    static inline int handled = 0;
    HWND window = nullptr;
};

// While the send waits, the tool's own windows still answer what the
// compositor sends them: the compositor is not held up by the tool, and the
// send ends as soon as the compositor has handled the message.
TEST_F(CompositorMessagesTest, OwnWindowsAnswerTheCompositorWhileTheSendWaits)
{
    const CallerWindow caller;
    ASSERT_TRUE(caller.Exists());
    StartCompositor(L"callback");
    for (const uint32_t message : {kMessageColorizationChanged, kMessageThemeChanged}) {
        SCOPED_TRACE(message);
        const int before = CallerWindow::Handled();
        const ULONGLONG start = Now();
        EXPECT_TRUE(SendCompositorMessage(message));
        const ULONGLONG took = Now() - start;
        EXPECT_EQ(CallerWindow::Handled(), before + 1) << "the compositor's send to our window was not answered";
        EXPECT_LT(took, static_cast<ULONGLONG>(kMessageTimeoutMs)) << "the send ran into its bound";
    }
    EXPECT_EQ(ReadWholeFile(logPath), LogLine(kMessageColorizationChanged) + LogLine(kMessageThemeChanged));
}

} // namespace
