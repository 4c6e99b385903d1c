// The window's layout at the text size and DPI the test runs at: CTest runs
// these tests at several (GDK_DPI_SCALE and GDK_SCALE on Linux, the display's
// DPI under Wine). On every page each control has at least its best size,
// lies inside its parent and its page, and overlaps no other; every tab is
// shown; the window fits the display's work area.

#include "TabsShown.h"
#include "WindowFixture.h"

#include <wx/display.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace velmora::test;

namespace {

// Group boxes and plain panels hold controls; everything else on a page is a
// control, measured whole (a picker with its text field and button is one).
bool IsContainer(wxWindow* window)
{
    return dynamic_cast<wxStaticBox*>(window) || !dynamic_cast<wxControl*>(window);
}

void Collect(wxWindow* parent, std::vector<wxWindow*>& into)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        into.push_back(child);
        if (IsContainer(child))
            Collect(child, into);
    }
}

bool IsAncestor(wxWindow* ancestor, wxWindow* window)
{
    for (wxWindow* w = window->GetParent(); w; w = w->GetParent())
        if (w == ancestor)
            return true;
    return false;
}

std::string Describe(wxWindow* window)
{
    wxString text = window->GetClassInfo()->GetClassName();
    if (window->GetId() >= 100 && window->GetId() < 200)
        text << " " << window->GetId();
    if (!window->GetLabel().empty())
        text << " \"" << window->GetLabel() << "\"";
    return text.utf8_string();
}

std::string Describe(const wxRect& r)
{
    return wxString::Format("%d,%d %dx%d", r.x, r.y, r.width, r.height).utf8_string();
}

// Where a window lies on the screen. Taken from the window's place in its
// parent, because GTK reports a group box's own screen position at the top
// left of its inside, below its label.
wxRect OnScreen(wxWindow* window)
{
    return wxRect(window->GetParent()->ClientToScreen(window->GetPosition()), window->GetSize());
}

// Where a window lies in its page's whole area, scrolled out of view or not.
wxRect InPage(wxWindow* page, wxWindow* window)
{
    wxPoint at = page->ScreenToClient(OnScreen(window).GetPosition());
    if (wxScrollHelper* scrolled = dynamic_cast<wxScrollHelper*>(page))
        at = scrolled->CalcUnscrolledPosition(at);
    return wxRect(at, window->GetSize());
}

// A page's area: what it shows, and beyond that what it scrolls to.
wxSize PageArea(wxWindow* page)
{
    wxSize area = page->GetClientSize();
    int stepX = 0;
    int stepY = 0;
    if (wxScrollHelper* scrolled = dynamic_cast<wxScrollHelper*>(page))
        scrolled->GetScrollPixelsPerUnit(&stepX, &stepY);
    if (stepX > 0)
        area.x = std::max(area.x, page->GetVirtualSize().x);
    if (stepY > 0)
        area.y = std::max(area.y, page->GetVirtualSize().y);
    return area;
}

void Settle()
{
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

class LayoutTest : public WindowTest {};

TEST_F(LayoutTest, EveryControlOfEveryPageHasItsBestSizeInsideItsPageAndOverlapsNoOther)
{
    Open();
    Settle();
    wxNotebook* notebook = Notebook();
    ASSERT_NE(notebook, nullptr);

    for (size_t p = 0; p < 3; ++p) {
        notebook->SetSelection(p);
        Settle();
        wxWindow* page = notebook->GetPage(p);
        SCOPED_TRACE("page \"" + notebook->GetPageText(p).utf8_string() + "\"");

        std::vector<wxWindow*> windows;
        Collect(page, windows);
        ASSERT_FALSE(windows.empty());
        const wxRect whole(PageArea(page));
        for (wxWindow* w : windows) {
            const wxRect at = InPage(page, w);
            EXPECT_TRUE(whole.Contains(at))
                << Describe(w) << " at " << Describe(at) << " outside the page's " << Describe(whole);
            if (w->GetParent() != page) {
                EXPECT_TRUE(OnScreen(w->GetParent()).Contains(OnScreen(w)))
                    << Describe(w) << " at " << Describe(OnScreen(w)) << " outside " << Describe(w->GetParent())
                    << " at " << Describe(OnScreen(w->GetParent()));
            }
            if (IsContainer(w))
                continue;
            const wxSize best = w->GetBestSize();
            EXPECT_GE(w->GetSize().x, best.x) << Describe(w) << " narrower than its best size";
            EXPECT_GE(w->GetSize().y, best.y) << Describe(w) << " lower than its best size";
        }
        for (size_t i = 0; i < windows.size(); ++i)
            for (size_t j = i + 1; j < windows.size(); ++j) {
                wxWindow* a = windows[i];
                wxWindow* b = windows[j];
                if (IsAncestor(a, b) || IsAncestor(b, a))
                    continue;
                EXPECT_FALSE(InPage(page, a).Intersects(InPage(page, b)))
                    << Describe(a) << " at " << Describe(InPage(page, a)) << " overlaps " << Describe(b) << " at "
                    << Describe(InPage(page, b));
            }
    }
}

TEST_F(LayoutTest, EveryTabIsShown)
{
    Open();
    Settle();
    wxNotebook* notebook = Notebook();
    ASSERT_NE(notebook, nullptr);
    EXPECT_TRUE(EveryTabShown(notebook));
}

TEST_F(LayoutTest, TheWindowFitsItsDisplayWithBothButtonsWhole)
{
    Open();
    Settle();
    wxNotebook* notebook = Notebook();
    ASSERT_NE(notebook, nullptr);
    for (int id : {wxID_SAVE, wxID_CANCEL}) {
        wxWindow* button = window->FindWindow(id);
        ASSERT_NE(button, nullptr);
        EXPECT_GE(button->GetSize().x, button->GetBestSize().x) << Describe(button);
        EXPECT_GE(button->GetSize().y, button->GetBestSize().y) << Describe(button);
        EXPECT_TRUE(wxRect(window->GetClientSize()).Contains(button->GetRect())) << Describe(button);
        EXPECT_FALSE(notebook->GetRect().Intersects(button->GetRect())) << Describe(button);
    }

    // Never larger than the work area of its display, and never smaller than
    // it opens at where the text is the default size.
    const int index = wxDisplay::GetFromWindow(window);
    const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    EXPECT_LE(window->GetSize().x, area.width);
    EXPECT_LE(window->GetSize().y, area.height);
    const wxSize opening = window->FromDIP(wxSize(580, 520));
    EXPECT_GE(window->GetSize().x, std::min(opening.x, area.width));
    EXPECT_GE(window->GetSize().y, std::min(opening.y, area.height));
}

} // namespace
