// A compositor module for the tests: the two colorization entry points,
// exported by ordinal only like the system's, answering from the state file
// that the calling process names and recording every call in it.
#include "TestCompositorState.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

using velmora::test::CompositorAnswer;
using velmora::test::CompositorCall;
using velmora::test::CompositorCallRecord;

namespace {

constexpr int32_t kNoState = static_cast<int32_t>(0x80004005u); // E_FAIL

HANDLE OpenState(DWORD access = GENERIC_READ | FILE_APPEND_DATA)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(velmora::test::kCompositorStateVariable, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return INVALID_HANDLE_VALUE;
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

bool Live()
{
    return GetEnvironmentVariableW(velmora::test::kCompositorLiveVariable, nullptr, 0) > 0;
}

// Reads the answer the test chose from the state file and appends `call` to
// it, with the record the call carries (made from the answer, for a read).
// A live compositor's successful write replaces the answer's record with the
// one written. False when there is no state file or it holds no answer:
// nothing recorded.
template <typename MakeCall>
bool AnswerAndRecord(CompositorAnswer& answer, MakeCall makeCall, bool keepsWrittenRecord = false)
{
    const HANDLE state = OpenState();
    if (state == INVALID_HANDLE_VALUE)
        return false;
    DWORD got = 0;
    const bool answered = ReadFile(state, &answer, sizeof answer, &got, nullptr) && got == sizeof answer;
    if (answered) {
        const CompositorCallRecord call = makeCall(answer);
        DWORD written = 0;
        WriteFile(state, &call, sizeof call, &written, nullptr);
        if (keepsWrittenRecord && answer.writeResult >= 0) {
            CompositorAnswer kept = answer;
            kept.record = call.record;
            const HANDLE head = OpenState(GENERIC_WRITE);
            if (head != INVALID_HANDLE_VALUE) {
                WriteFile(head, &kept, sizeof kept, &written, nullptr);
                CloseHandle(head);
            }
        }
    }
    CloseHandle(state);
    return answered;
}

// Tells the compositor's window that a record arrived, as a running
// compositor learns of it, and waits (boundedly) until the window has seen it.
void AnnounceRecord()
{
    if (const HWND window = FindWindowW(L"Dwm", nullptr)) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(window, velmora::test::kCompositorRecordTaken, 0, 0, SMTO_NORMAL, 5000, &ignored);
    }
}

} // namespace

extern "C" {

int32_t WINAPI GetColorizationParameters(ColorizationParameters* parameters)
{
    CompositorAnswer answer;
    if (!AnswerAndRecord(answer, [](const CompositorAnswer& a) {
            return CompositorCallRecord{CompositorCall::Read, 0, a.record};
        }))
        return kNoState;
    if (parameters)
        *parameters = answer.record;
    return answer.readResult;
}

int32_t WINAPI SetColorizationParameters(ColorizationParameters* parameters, uint32_t secondArgument)
{
    CompositorAnswer answer;
    const bool live = Live();
    if (!AnswerAndRecord(
            answer,
            [&](const CompositorAnswer&) {
                return CompositorCallRecord{CompositorCall::Write, secondArgument,
                                            parameters ? *parameters : ColorizationParameters{}};
            },
            live))
        return kNoState;
    if (live && answer.writeResult >= 0)
        AnnounceRecord();
    return answer.writeResult;
}

int WINAPI VelmoraTestCompositor()
{
    return 1;
}

} // extern "C"
