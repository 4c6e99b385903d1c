#pragma once

namespace velmora::platform {

// The toolkit's built-in theme draws the marks of checked check boxes and
// radio buttons from vector images, with raster copies of the same marks
// beside them. Drawing them from the raster copies spares the process the
// vector image renderer, which is otherwise loaded for nothing else: several
// MiB of memory and a noticeable part of the start-up.
//
// The raster copies are used only where they look the same: under the
// built-in theme, with every monitor at scale 1. The choice follows later
// changes of theme and of monitors. A user style sheet still takes
// precedence. Call once the toolkit is up; calling again does nothing more.
void UseRasterThemeMarks();

} // namespace velmora::platform
