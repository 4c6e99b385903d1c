// The common controls draw check and radio marks themselves; nothing here
// loads a renderer that the tool could spare.
#include "platform/ThemeMarks.h"

namespace velmora::platform {

void UseRasterThemeMarks()
{}

} // namespace velmora::platform
