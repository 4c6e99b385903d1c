#include "TabsShown.h"

#include <gtk/gtk.h>
#include <wx/notebook.h>

// GTK hides the tabs that do not fit between its arrows: they are no longer
// child-visible, or their allocation leaves the notebook's.
bool EveryTabShown(wxNotebook* book)
{
    GtkNotebook* notebook = GTK_NOTEBOOK(book->GetHandle());
    GtkAllocation bookArea;
    gtk_widget_get_allocation(GTK_WIDGET(notebook), &bookArea);
    for (int i = 0; i < gtk_notebook_get_n_pages(notebook); ++i) {
        GtkWidget* label = gtk_notebook_get_tab_label(notebook, gtk_notebook_get_nth_page(notebook, i));
        if (!label || !gtk_widget_get_child_visible(label) || !gtk_widget_get_mapped(label))
            return false;
        GtkAllocation area;
        gtk_widget_get_allocation(label, &area);
        if (area.x < bookArea.x || area.x + area.width > bookArea.x + bookArea.width)
            return false;
    }
    return true;
}
