// Accessible names through ATK, which GTK exports to the AT-SPI bus.
#include "platform/Accessibility.h"

#include <gtk/gtk.h>

namespace velmora::platform {

namespace {

// Widgets that assistive technologies see as one control with a role of its
// own: scales, entries (spin buttons among them), buttons of every kind and
// combo boxes.
bool CarriesRole(GtkWidget* widget)
{
    return GTK_IS_RANGE(widget) || GTK_IS_ENTRY(widget) || GTK_IS_BUTTON(widget) || GTK_IS_COMBO_BOX(widget);
}

// The widget itself when it carries a role, else the first descendant that
// does (depth first, in the container's order); null when none does.
GtkWidget* RoleWidget(GtkWidget* widget)
{
    if (CarriesRole(widget))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* item = children; item && !found; item = item->next)
        found = RoleWidget(GTK_WIDGET(item->data));
    g_list_free(children);
    return found;
}

} // namespace

void SetAccessibleName(void* nativeWidget, const std::string& utf8Name)
{
    if (!nativeWidget || utf8Name.empty() || !GTK_IS_WIDGET(nativeWidget))
        return;
    GtkWidget* widget = GTK_WIDGET(nativeWidget);
    if (GtkWidget* control = RoleWidget(widget))
        widget = control;
    if (AtkObject* accessible = gtk_widget_get_accessible(widget))
        atk_object_set_name(accessible, utf8Name.c_str());
}

void SetAccessibleStatus(void* nativeWidget, const std::string& utf8Text)
{
    if (!nativeWidget || !GTK_IS_WIDGET(nativeWidget))
        return;
    if (AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(nativeWidget))) {
        atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
        atk_object_set_name(accessible, utf8Text.c_str());
    }
}

} // namespace velmora::platform
