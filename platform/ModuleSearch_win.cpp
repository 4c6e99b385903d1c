// Windows 8 and later take the default module search of the whole process;
// the toolkit's own loads by bare name (the display scaling and drawing
// libraries among them) follow it as well.
#include "platform/ModuleSearch.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace velmora::platform {

void LimitModuleSearchToSystem()
{
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

} // namespace velmora::platform
