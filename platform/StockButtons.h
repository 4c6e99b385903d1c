#pragma once

#include <string>

namespace velmora::platform {

// Makes a push button show exactly `utf8Text`. A toolkit may draw a button
// whose text matches its own (translated) stock label as the desktop's stock
// button, labelled in the desktop's language; the window's buttons keep the
// texts it gives them. Does nothing where buttons always show their own text.
void ShowOwnButtonText(void* nativeButton, const std::string& utf8Text);

} // namespace velmora::platform
