/*
 * Entry point: runs VelmoraGUI, which opens the main window.
 */
#include "app/VelmoraApp.h"

wxIMPLEMENT_APP(VelmoraGUI);
