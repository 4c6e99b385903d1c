#pragma once

// The Windows sandbox's own part, for the tests about the registry itself: the
// key that stands for the per-user hive in this process.

#include "TestSandbox.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace velmora::test {

HKEY UserRootOf(TestSandbox& sandbox);

} // namespace velmora::test
