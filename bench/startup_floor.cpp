// The toolkit's floor: everything the tool's window has besides its three
// working pages' controls. A 580 x 520 frame with the tool's title, a
// four-page notebook with the last page shown, the standard button row with
// the two buttons, and a status bar; with the toolkit's Russian catalog loaded
// and the buttons showing their own texts, as the tool's window does.

#include "StartupProbe.h"

#include "platform/StockButtons.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/translation.h>

namespace {

wxButton* OwnTextButton(wxWindow* parent, int id, const wxString& text)
{
    wxButton* button = new wxButton(parent, id, text);
    velmora::platform::ShowOwnButtonText(button->GetHandle(), text.utf8_string());
    button->SetInitialSize();
    return button;
}

class FloorApp : public wxApp {
public:
    bool OnInit() override
    {
        wxTranslations* translations = new wxTranslations();
        translations->SetLanguage(wxLANGUAGE_RUSSIAN);
        translations->AddStdCatalog();
        wxTranslations::Set(translations);
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, L"Velmora для Win8.x", wxDefaultPosition, wxDefaultSize,
                                     wxCAPTION | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN);
        wxNotebook* notebook = new wxNotebook(frame, wxID_ANY);
        const wchar_t* titles[] = {L"Системные", L"Тема и оформление", L"Цвета", L"Пожертвование"};
        for (size_t i = 0; i < 4; ++i)
            notebook->AddPage(new wxWindow(notebook, wxID_ANY), titles[i], i == 3);
        wxStdDialogButtonSizer* buttons = new wxStdDialogButtonSizer();
        buttons->SetAffirmativeButton(OwnTextButton(frame, wxID_SAVE, L"Сохранить"));
        buttons->SetCancelButton(OwnTextButton(frame, wxID_CANCEL, L"Отмена"));
        buttons->Realize();
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(notebook, 1, wxEXPAND | wxALL, 6);
        sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
        frame->SetSizer(sizer);
        frame->CreateStatusBar();
        frame->SetSize(580, 520);
        frame->Show(true);
        velmora::bench::ReportShownAndExit(frame);
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(FloorApp);
