// A compositor module for the tests: the two colorization entry points,
// exported by ordinal only like the system's, answering from the state file
// that the calling process names and recording every call in it.
#include "TestCompositorState.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

using velmora::testing::CompositorAnswer;
using velmora::testing::CompositorCall;
using velmora::testing::CompositorCallRecord;

namespace {

// Returned by both entry points when the state file cannot be opened or holds less than one whole
// answer.
constexpr int32_t kNoState = static_cast<int32_t>(0x80004005u); // E_FAIL

HANDLE OpenState()
{
    wchar_t path[MAX_PATH];
    // The call returns 0 when the variable is unset, and the size it needs when the buffer is too
    // small, so either case gives no state.
    const DWORD length = GetEnvironmentVariableW(velmora::testing::kCompositorStateVariable, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return INVALID_HANDLE_VALUE;
    // Opened for reading and appending: the answer is read from the start of the file, and each
    // record lands at its end.
    return CreateFileW(path, GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool ReadAnswer(HANDLE state, CompositorAnswer& answer)
{
    DWORD got = 0;
    // A short read counts as no answer.
    return ReadFile(state, &answer, sizeof answer, &got, nullptr) && got == sizeof answer;
}

void Record(HANDLE state, const CompositorCallRecord& call)
{
    DWORD written = 0;
    WriteFile(state, &call, sizeof call, &written, nullptr);
}

} // namespace

extern "C" {

int32_t WINAPI GetColorizationParameters(ColorizationParameters* parameters)
{
    const HANDLE state = OpenState();
    CompositorAnswer answer;
    if (state == INVALID_HANDLE_VALUE || !ReadAnswer(state, answer)) {
        if (state != INVALID_HANDLE_VALUE)
            CloseHandle(state);
        return kNoState;
    }
    // The call is still recorded when the caller passes no parameters.
    if (parameters)
        *parameters = answer.record;
    Record(state, {CompositorCall::Read, 0, answer.record});
    CloseHandle(state);
    return answer.readResult;
}

int32_t WINAPI SetColorizationParameters(ColorizationParameters* parameters, uint32_t secondArgument)
{
    const HANDLE state = OpenState();
    CompositorAnswer answer;
    if (state == INVALID_HANDLE_VALUE || !ReadAnswer(state, answer)) {
        if (state != INVALID_HANDLE_VALUE)
            CloseHandle(state);
        return kNoState;
    }
    // The answer's record is left as it is; a null pointer is recorded as zeroed parameters.
    Record(state, {CompositorCall::Write, secondArgument, parameters ? *parameters : ColorizationParameters{}});
    CloseHandle(state);
    return answer.writeResult;
}

int WINAPI VelmoraTestCompositor()
{
    // Answers without opening the state file.
    return 1;
}

} // extern "C"
