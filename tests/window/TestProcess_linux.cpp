#include "TestProcess.h"

#include <cstdlib>

namespace velmora::test {

void PrepareWindowTestProcess()
{
    // Deterministic desktop settings and no accessibility bus for the tests.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
}

} // namespace velmora::test
