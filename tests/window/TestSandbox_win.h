#pragma once

// The Windows sandbox's own part, for the tests about the registry and the
// compositor module themselves: the key that stands for the per-user hive in
// this process, and what the module's write entry point answers.

#include "TestSandbox.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

namespace velmora::test {

HKEY UserRootOf(TestSandbox& sandbox);

// The result the compositor's write entry point returns from now on; a
// failure leaves the compositor's record as it was.
void SetCompositorWriteResult(TestSandbox& sandbox, int32_t result);

} // namespace velmora::test
