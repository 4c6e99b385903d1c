#pragma once

namespace velmora::platform {

// The two registry hives the tool reaches: the user's own settings and the
// machine-wide ones.
enum class Hive { CurrentUser, LocalMachine };

} // namespace velmora::platform
