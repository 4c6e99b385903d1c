#pragma once

#include <string>

namespace velmora::platform {

// Gives a control the name that assistive technologies (screen readers, test
// drivers) announce for it, without changing anything on screen. For controls
// that have no label of their own: sliders, spin controls, pickers, combo
// boxes and colour swatches, named after the text that labels them.
//
// `nativeWidget` is the toolkit's native handle of the control. Where the
// handle is a container, the name goes to the widget inside it that carries
// the control's role (the scale of a slider, the entry of a file picker, the
// button of a colour picker). A null handle or an empty name does nothing.
void SetAccessibleName(void* nativeWidget, const std::string& utf8Name);

// Makes a status line readable by assistive technologies: the widget gets the
// role of a status bar and `utf8Text` as its name, so that a screen reader
// reads the line it shows. An empty text clears the name.
void SetAccessibleStatus(void* nativeWidget, const std::string& utf8Text);

} // namespace velmora::platform
