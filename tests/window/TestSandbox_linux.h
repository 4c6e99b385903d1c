#pragma once

// The Linux sandbox's own part, for the tests that are about the store files
// themselves (their bytes, modes, locks and folders): the temporary home that
// holds them.

#include "tests/support/TempStore.h"
#include "TestSandbox.h"

namespace velmora::test {

TempStore& TempStoreOf(TestSandbox& sandbox);

} // namespace velmora::test
