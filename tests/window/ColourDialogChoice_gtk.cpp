#include "ColourDialogChoice.h"

#include <gtk/gtk.h>
#include <wx/colordlg.h>

// On GTK the toolkit reads the confirmed colour back from the dialog's colour
// selection widget, not from its colour data.
void SetNativeColourDialogChoice(wxColourDialog* dialog, const wxColour& choice)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* selection =
        gtk_color_selection_dialog_get_color_selection(GTK_COLOR_SELECTION_DIALOG(dialog->GetHandle()));
    GdkColor rgb{0, guint16(choice.Red() * 257), guint16(choice.Green() * 257), guint16(choice.Blue() * 257)};
    gtk_color_selection_set_current_color(GTK_COLOR_SELECTION(selection), &rgb);
    G_GNUC_END_IGNORE_DEPRECATIONS
}
