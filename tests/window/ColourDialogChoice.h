#pragma once

// Puts a colour into the colour dialog's own selection, as a user choosing it
// would, for tests that confirm the dialog without showing it.

class wxColourDialog;
class wxColour;

void SetNativeColourDialogChoice(wxColourDialog* dialog, const wxColour& choice);
