#pragma once

namespace velmora::platform {

// Limits where the process looks for modules it loads by name from now on to
// the system's own folder: never the program's folder or the current one,
// where a module of a system name (a planted one in a Downloads folder, say)
// would otherwise be loaded in place of the system's. Call first thing at
// start, before the toolkit loads anything.
void LimitModuleSearchToSystem();

} // namespace velmora::platform
