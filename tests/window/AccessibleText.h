#pragma once

// What assistive technologies read for a window: its accessible name and
// whether it presents itself as a status bar.

#include <string>

class wxWindow;

std::string AccessibleNameOf(wxWindow* window);
bool IsAccessibleStatusBar(wxWindow* window);
