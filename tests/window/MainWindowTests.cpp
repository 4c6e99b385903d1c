// The window's structure, its event wiring, and Save, Cancel and close.

#include "AccessibleText.h"
#include "WindowFixture.h"

#include "app/VelmoraApp.h"

#include <functional>

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/translation.h>

using namespace velmora::test;

TEST_F(WindowTest, OpensWithItsTitleSizePagesButtonsAndBlankStatusLine)
{
    Open();
    EXPECT_EQ(window->GetTitle(), wxString(L"Velmora для Win8.x"));
    EXPECT_EQ(window->GetSize(), wxSize(580, 520));
    EXPECT_FALSE(window->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(window->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_TRUE(window->HasFlag(wxMINIMIZE_BOX));
    EXPECT_TRUE(window->HasFlag(wxCLOSE_BOX));
    EXPECT_EQ(window->GetMenuBar(), nullptr);

    wxNotebook* notebook = Notebook();
    ASSERT_NE(notebook, nullptr);
    const wchar_t* titles[] = {L"Системные", L"Тема и оформление", L"Цвета", L"Пожертвование"};
    ASSERT_EQ(notebook->GetPageCount(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(notebook->GetPageText(i), wxString(titles[i]));
        EXPECT_EQ(notebook->GetPage(i)->GetClassInfo(), wxCLASSINFO(wxWindow)) << "page " << i << " is a plain window";
    }
    EXPECT_EQ(notebook->GetSelection(), 3);
    EXPECT_TRUE(notebook->GetPage(3)->GetChildren().empty());

    wxButton* save = Control<wxButton>(wxID_SAVE);
    wxButton* cancel = Control<wxButton>(wxID_CANCEL);
    EXPECT_EQ(save->GetLabel(), wxString(L"Сохранить"));
    EXPECT_EQ(cancel->GetLabel(), wxString(L"Отмена"));
    EXPECT_EQ(save->GetParent(), window);
    EXPECT_EQ(cancel->GetParent(), window);

    wxStatusBar* status = window->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetFieldsCount(), 1);
    EXPECT_EQ(status->GetStatusText(), wxString());

    // Every page shares the notebook's background.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(notebook->GetPage(i)->GetBackgroundColour(), notebook->GetPage(0)->GetBackgroundColour());
}

TEST_F(WindowTest, EveryEditingIdentifierExistsOnItsPage)
{
    Open();
    wxNotebook* notebook = Notebook();
    const struct {
        int page;
        std::vector<int> ids;
    } pages[] = {
        {0, {121, 122}},
        {1, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110}},
        {2, {111, 112, 113, 114, 115, 116, 117, 118, 119, 120}},
    };
    for (const auto& page : pages)
        for (int id : page.ids) {
            wxWindow* control = window->FindWindow(id);
            ASSERT_NE(control, nullptr) << id;
            EXPECT_NE(notebook->GetPage(page.page)->FindWindow(id), nullptr) << id << " on page " << page.page;
        }
}

namespace {

// Controls with an identifier in the order the keyboard reaches them: each
// window's children in their order, depth first.
void CollectTabOrder(wxWindow* window, std::vector<int>& ids)
{
    for (wxWindow* child : window->GetChildren()) {
        if (child->GetId() >= ID_BLUR_RADIUS_SLIDER && child->GetId() <= ID_LOGGING_CHECK)
            ids.push_back(child->GetId());
        CollectTabOrder(child, ids);
    }
}

} // namespace

TEST_F(WindowTest, KeyboardTraversalFollowsTheRowsOfEachPage)
{
    Open();
    wxNotebook* notebook = Notebook();
    const std::vector<int> expected[] = {
        {122, 121},
        {101, 102, 103, 104, 105, 100, 106, 107, 108, 109, 110},
        {114, 111, 113, 112, 120, 115, 119, 118, 116, 117},
    };
    for (size_t page = 0; page < 3; ++page) {
        std::vector<int> ids;
        CollectTabOrder(notebook->GetPage(page), ids);
        EXPECT_EQ(ids, expected[page]) << "page " << page;
    }
}

// The Colours page's two 0..255 sliders get their tick every 5 when a person
// first turns to the page, not at start-up; turning to other pages, or to it
// again, changes nothing more.
TEST_F(WindowTest, TransparencyTicksAppearWhenTheColoursPageIsFirstShown)
{
    Open();
    wxNotebook* notebook = Notebook();
    ASSERT_NE(notebook, nullptr);
    const int sliders[] = {ID_TRANSPARENCY_SLIDER, ID_INACTIVE_TRANSPARENCY_SLIDER};
    for (int id : sliders)
        EXPECT_NE(Control<wxSlider>(id)->GetTickFreq(), 5) << id << " before the page is shown";

    notebook->SetSelection(1); // another page first: no ticks yet
    for (int id : sliders)
        EXPECT_NE(Control<wxSlider>(id)->GetTickFreq(), 5) << id;

    for (int page : {2, 0, 2}) {
        notebook->SetSelection(static_cast<size_t>(page));
        for (int id : sliders)
            EXPECT_EQ(Control<wxSlider>(id)->GetTickFreq(), 5) << id << " after page " << page;
    }
}

// Where the toolkit's Russian catalog is found, as the application loads it,
// the toolkit's own texts are Russian; where it is not installed they stay in
// English and nothing else changes. Either way the window's two buttons keep
// their texts (not the desktop's stock buttons in the desktop's language) and
// numbers keep their decimal point.
namespace {
struct NoCatalogs : wxTranslationsLoader {
    wxMsgCatalog* LoadCatalog(const wxString&, const wxString&) override { return nullptr; }
    wxArrayString GetAvailableTranslations(const wxString&) const override { return {}; }
};
} // namespace

TEST_F(WindowTest, ToolkitTextsComeInRussianWhereTheCatalogIsAndTheWindowsOwnStayAsTheyAre)
{
    struct Case {
        const char* name;
        std::function<wxTranslationsLoader*()> loader;
        const wchar_t* browse;
    };
    const Case cases[] = {
        {"catalog installed", [] { return nullptr; }, L"Обзор"},
        {"no catalog", [] { return new NoCatalogs(); }, L"Browse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseToolkitTranslations(c.loader());
        Open();
        for (int id : {ID_ATLAS_PICKER, ID_REFLECTION_PICKER})
            EXPECT_EQ(Control<wxFilePickerCtrl>(id)->GetPickerCtrl()->GetLabel(), wxString(c.browse)) << id;
        EXPECT_EQ(AccessibleNameOf(Control<wxButton>(wxID_SAVE)), "Сохранить");
        EXPECT_EQ(AccessibleNameOf(Control<wxButton>(wxID_CANCEL)), "Отмена");
        Slide(ID_TRANSPARENCY_SLIDER, 191);
        EXPECT_EQ(Tip(Control<wxSlider>(ID_TRANSPARENCY_SLIDER)), "74.9%");
        CloseWindow();
        wxTranslations::Set(nullptr);
    }
}
