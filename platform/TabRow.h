#pragma once

namespace velmora::platform {

// The width in pixels that a notebook's row of tabs takes when every tab is
// shown whole, so that a window can be made wide enough for it (a notebook
// whose tabs do not fit hides some behind scroll arrows). 0 where the
// platform cannot tell.
int TabRowWidth(void* nativeNotebook);

} // namespace velmora::platform
