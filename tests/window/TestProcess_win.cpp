#include "TestProcess.h"

namespace velmora::test {

void PrepareWindowTestProcess()
{
    // Nothing to set up: the toolkit starts COM on its user-interface thread
    // itself, and each test's sandbox takes over the rest.
}

} // namespace velmora::test
