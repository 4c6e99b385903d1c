#include "ColourDialogChoice.h"

#include <wx/colordlg.h>

// On Windows the toolkit hands back the colour dialog's colour data, which the
// system dialog fills in when it is confirmed: the choice goes there.
void SetNativeColourDialogChoice(wxColourDialog* dialog, const wxColour& choice)
{
    dialog->GetColourData().SetColour(choice);
}
