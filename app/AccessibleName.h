#pragma once

#include "platform/Accessibility.h"

#include <wx/string.h>
#include <wx/window.h>

// Names a control that has no label of its own for assistive technologies,
// after the visible text that labels it. Nothing on screen changes.
inline void SetAccessibleName(wxWindow* control, const wxString& name)
{
    velmora::platform::SetAccessibleName(control->GetHandle(), name.utf8_string());
}
