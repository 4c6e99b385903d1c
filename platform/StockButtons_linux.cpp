// GTK draws a button set to a stock item with the stock item's own label, in
// the language of the desktop's locale; a plain label keeps the given text.
#include "platform/StockButtons.h"

#include <gtk/gtk.h>

namespace velmora::platform {

void ShowOwnButtonText(void* nativeButton, const std::string& utf8Text)
{
    if (!nativeButton || !GTK_IS_BUTTON(nativeButton))
        return;
    GtkButton* button = GTK_BUTTON(nativeButton);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!gtk_button_get_use_stock(button))
        return;
    gtk_button_set_use_stock(button, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_button_set_label(button, utf8Text.c_str());
}

} // namespace velmora::platform
