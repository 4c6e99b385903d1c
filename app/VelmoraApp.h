#pragma once

#include <wx/app.h>

class VelmoraGUI : public wxApp {
public:
    bool OnInit() override;
};

wxDECLARE_APP(VelmoraGUI);
