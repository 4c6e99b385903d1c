// The dynamic loader takes its paths from the system's configuration and the
// program's own run path, never from the current folder: nothing to limit.
#include "platform/ModuleSearch.h"

namespace velmora::platform {

void LimitModuleSearchToSystem()
{}

} // namespace velmora::platform
