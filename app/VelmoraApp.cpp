#include "app/VelmoraApp.h"

#include "app/MainWindow.h"
#include "platform/ModuleSearch.h"
#include "platform/ThemeMarks.h"

#include <wx/intl.h>
#include <wx/translation.h>

void UseToolkitTranslations(wxTranslationsLoader* loader)
{
    // Only the toolkit's catalog: no locale is set, so that the C library
    // keeps formatting numbers with a point ("74.9%"). Without the catalog
    // those texts stay in English.
    wxTranslations* translations = new wxTranslations();
    if (loader)
        translations->SetLoader(loader);
    translations->SetLanguage(wxLANGUAGE_RUSSIAN);
    translations->AddStdCatalog();
    wxTranslations::Set(translations);
}

bool VelmoraGUI::Initialize(int& argc, wxChar** argv)
{
    // The toolkit loads some system modules by name as it starts and later;
    // none of them may come from the program's folder or the current one.
    velmora::platform::LimitModuleSearchToSystem();
    return wxApp::Initialize(argc, argv);
}

bool VelmoraGUI::OnInit()
{
    velmora::platform::UseRasterThemeMarks();
    UseToolkitTranslations();
    MainWindow* window = new MainWindow();
    window->ApplyOpeningSize();
    window->Show(true);
    return true;
}
