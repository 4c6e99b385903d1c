/*
 * Reaches a wxWindow's ATK object through its GTK widget and reads its name and role; a null
 * window, widget or accessible object yields an empty name or false.
 */
#include "AccessibleText.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace {

AtkObject* AccessibleOf(wxWindow* window)
{
    GtkWidget* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

} // namespace

std::string AccessibleNameOf(wxWindow* window)
{
    AtkObject* accessible = AccessibleOf(window);
    const char* name = accessible ? atk_object_get_name(accessible) : nullptr;
    // An unnamed object gives null, which is returned as an empty string.
    return name ? name : "";
}

bool IsAccessibleStatusBar(wxWindow* window)
{
    AtkObject* accessible = AccessibleOf(window);
    return accessible && atk_object_get_role(accessible) == ATK_ROLE_STATUSBAR;
}
