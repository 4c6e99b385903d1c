// A local server for the shell's desktop-wallpaper class, started by COM for
// one activation (see WallpaperServerProtocol.h for its command line and log).
// Its object answers the colour function with the colour and result it was
// started with; the functions before it in the table answer E_NOTIMPL. The
// server exits when the last reference to its object goes.
#include "UnownedComObject.h"
#include "WallpaperColour.h"
#include "WallpaperServerProtocol.h"

#include <objbase.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

using velmora::test::UnownedComObject;

using namespace velmora::test;

// The log path, colour and result are set from the command line in wWinMain before the class
// object is registered, so every call sees them set.
std::wstring g_log;
DWORD g_colour = 0;
HRESULT g_result = S_OK;

// Opens, appends one line and closes for each event, so a test reading the log while the server
// still runs sees every line written so far; a log that cannot be opened loses the line.
void Log(const std::string& line)
{
    const HANDLE file = CreateFileW(g_log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// The one object the server hands out: its count starts at 0 and QueryInterface adds one, so the
// handout through CreateInstance leaves it at 1.
class WallpaperObject : public IWallpaperColourSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID interfaceId, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (interfaceId == IID_IUnknown || interfaceId == kWallpaperColourInterface) {
            *out = static_cast<IWallpaperColourSource*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // At 0 the last client is gone: logging "released" and posting the quit message ends
        // wWinMain's loop, and with it the process.
        const ULONG left = InterlockedDecrement(&references);
        if (left == 0) {
            Log("released");
            PostQuitMessage(0);
        }
        return left;
    }

    // These fill the interface's slots before the colour function, in table order, so that
    // GetBackgroundColour sits where callers of the interface look for it.
    HRESULT STDMETHODCALLTYPE Unused3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused10() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused11() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused12() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused13() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused15() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused16() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused17() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused18() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused19() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused20() override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE GetBackgroundColour(DWORD* colour) override
    {
        // Logged before the pointer check, so even a call with a null pointer shows as "colour".
        Log("colour");
        if (!colour)
            return E_POINTER;
        *colour = g_colour;
        // The colour is stored even when the result is a failure code, such as 80004005 (E_FAIL)
        // given on the command line.
        return g_result;
    }

private:
    LONG references = 0;
};

// Hands out the one object, for one activation. It lives on the stack of
// wWinMain for the whole process.
class WallpaperFactory : public UnownedComObject<IClassFactory, IID_IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID interfaceId, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // A second request after the one object went out is refused, so one server serves one
        // activation.
        if (made)
            return CO_E_SERVER_STOPPING;
        const HRESULT result = object.QueryInterface(interfaceId, out);
        made = SUCCEEDED(result);
        // Once the object is out the idle timer no longer applies; the end comes only from the
        // object's last Release.
        if (made)
            KillTimer(nullptr, idleTimer);
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

    UINT_PTR idleTimer = 0;

private:
    WallpaperObject object;
    bool made = false;
};

// Hexadecimal, with or without "0x"; true only when digits were read and nothing follows them, so
// "BF123456" gives 0xBF123456 while "BF12zz" or "" fail.
bool ParseHex(const wchar_t* text, DWORD& value)
{
    wchar_t* end = nullptr;
    value = static_cast<DWORD>(std::wcstoul(text, &end, 16));
    return end != text && *end == L'\0';
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    DWORD result = 0;
    // COM appends -Embedding, so the count is normally 5; anything past the log path is ignored.
    if (!arguments || count < 4 || !ParseHex(arguments[1], g_colour) || !ParseHex(arguments[2], result))
        return 2;
    g_result = static_cast<HRESULT>(result);
    g_log = arguments[3];
    LocalFree(arguments);

    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 3;
    WallpaperFactory factory;
    DWORD registration = 0;
    if (FAILED(
            CoRegisterClassObject(kWallpaperClass, &factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &registration))) {
        CoUninitialize();
        return 4;
    }
    Log("started " + std::to_string(GetCurrentProcessId()));
    // A thread timer with no window arrives as WM_TIMER with a null hwnd; the loop matches it by
    // id and exits when no activation came within kWallpaperServerIdleMs.
    factory.idleTimer = SetTimer(nullptr, 0, kWallpaperServerIdleMs, nullptr);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == factory.idleTimer)
            break;
        DispatchMessageW(&message);
    }
    // Reached after the last Release or the idle timer; both paths exit with code 0, which Ended
    // checks.
    CoRevokeClassObject(registration);
    CoUninitialize();
    Log("ended");
    return 0;
}
