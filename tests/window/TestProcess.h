#pragma once

namespace velmora::test {

// Sets up a test process on each platform before the toolkit starts.
void PrepareWindowTestProcess();

} // namespace velmora::test
