// A GTK notebook with scrolling tabs asks only for room for the arrows and
// one tab; its natural width is the one with every tab whole.
#include "platform/TabRow.h"

#include <gtk/gtk.h>

namespace velmora::platform {

int TabRowWidth(void* nativeNotebook)
{
    if (!nativeNotebook || !GTK_IS_NOTEBOOK(nativeNotebook))
        return 0;
    GtkNotebook* notebook = GTK_NOTEBOOK(nativeNotebook);
    const gboolean scrollable = gtk_notebook_get_scrollable(notebook);
    gtk_notebook_set_scrollable(notebook, FALSE);
    int minimum = 0;
    int natural = 0;
    gtk_widget_get_preferred_width(GTK_WIDGET(notebook), &minimum, &natural);
    gtk_notebook_set_scrollable(notebook, scrollable);
    return natural > minimum ? natural : minimum;
}

} // namespace velmora::platform
