#pragma once

#include <wx/app.h>

// The application: opens the main window. The executable's entry point is in
// main.cpp, so that the start-up benchmark can run this same start-up.
class VelmoraGUI : public wxApp {
public:
    // Before the toolkit starts: modules by name from the system's folder only.
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
};

class wxTranslationsLoader;

// The toolkit's own texts (the file pickers' button, its stock labels) in
// Russian, from the toolkit's catalog where it is installed; found by
// `loader` (taken over) or, when that is null, in the toolkit's usual places.
void UseToolkitTranslations(wxTranslationsLoader* loader = nullptr);
