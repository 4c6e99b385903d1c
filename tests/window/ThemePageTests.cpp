// The "Тема и оформление" page: how it is built, what a load shows on it, and
// the rules its handlers keep between the controls and the stored values.

#include "WindowFixture.h"

#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>

using namespace velmora::test;

namespace {

// What one sizer item is expected to hold: a control with an identifier, a
// static text, or a nested sizer with items of its own.
struct Item {
    int id;               // control identifier, 0 for a static text or a sizer
    const wchar_t* label; // label of a static text or check box, else null
    int proportion, flag, border;
    std::vector<Item> children; // for a nested sizer
};

// Expects a control by its identifier, and also its label when one is given.
Item Ctl(int id, int proportion, int flag, int border, const wchar_t* label = nullptr)
{
    return {id, label, proportion, flag, border, {}};
}

// A static text is matched by its label, since its identifier is given as 0.
Item Text(const wchar_t* label, int proportion, int flag, int border)
{
    return {0, label, proportion, flag, border, {}};
}

// A nested row is matched by its own flags and then by its children.
Item Row(int proportion, int flag, int border, std::vector<Item> children)
{
    return {0, nullptr, proportion, flag, border, std::move(children)};
}

// Checks the sizer flags, then either a nested horizontal row item by item or a window under
// parent; where gains "/i" per nesting level, so the second item in the right cell of row 4 reads
// "row 4 right/1". The ASSERT macros return from this helper only, so the caller goes on to the
// next item.
void ExpectItem(wxSizerItem* item, const Item& expected, wxWindow* parent, const std::string& where)
{
    SCOPED_TRACE(where);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetProportion(), expected.proportion);
    EXPECT_EQ(item->GetFlag(), expected.flag);
    EXPECT_EQ(item->GetBorder(), expected.border);
    if (!expected.children.empty()) {
        wxBoxSizer* row = dynamic_cast<wxBoxSizer*>(item->GetSizer());
        ASSERT_NE(row, nullptr) << "a horizontal box sizer";
        EXPECT_EQ(row->GetOrientation(), wxHORIZONTAL);
        ASSERT_EQ(row->GetItemCount(), expected.children.size());
        for (size_t i = 0; i < expected.children.size(); ++i)
            ExpectItem(row->GetItem(i), expected.children[i], parent, where + "/" + std::to_string(i));
        return;
    }
    wxWindow* control = item->GetWindow();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetParent(), parent) << "a child of its box's static box";
    if (expected.id) {
        EXPECT_EQ(control->GetId(), expected.id);
    } else {
        EXPECT_NE(dynamic_cast<wxStaticText*>(control), nullptr);
        // Apart from its border bits, a static text must carry no style, such as an alignment
        // flag.
        EXPECT_EQ(control->GetWindowStyleFlag() & ~wxBORDER_MASK, 0) << "default style";
    }
    if (expected.label) {
        EXPECT_EQ(control->GetLabel(), wxString(expected.label));
    }
}

// Reads the prompt and wildcard that a file picker hands to its dialog.
struct PickerButtonPeek : wxGenericFileDirButton {
    // A pointer to a protected member named through a derived class is allowed, which lets these
    // static functions read the button's m_message and m_wildcard; no object of this type is made.
    static wxString Message(wxGenericFileDirButton* button) { return button->*(&PickerButtonPeek::m_message); }
    static wxString Wildcard(wxGenericFileDirButton* button) { return button->*(&PickerButtonPeek::m_wildcard); }
};

std::string Line(const char* name, uint32_t value)
{
    char text[96];
    // Example: Line("RoundRectRadius", 12) gives "RoundRectRadius"=dword:0000000c.
    std::snprintf(text, sizeof text, "\"%s\"=dword:%08x", name, value);
    return text;
}

// A text value's line, its text escaped as an export writes it.
std::string TextLine(const char* name, const std::string& text)
{
    // Backslashes and quotes get a backslash, so C:\a becomes "C:\\a" in the line, and Import's
    // unquoting reads it back as C:\a.
    std::string line = std::string("\"") + name + "\"=\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            line += '\\';
        line += c;
    }
    return line + "\"";
}

class ThemePageTest : public WindowTest {
protected:
    void OpenWithLines(const std::vector<std::string>& lines)
    {
        // The store is written before Open, so the page's first load sees these lines.
        sandbox.WriteUserStore(MainKeyFile("HKEY_CURRENT_USER", lines));
        Open();
    }

    // A file of that name in the test's own folder, holding a PNG signature.
    std::string ImageFile(const std::string& name) const
    {
        // Holds only the eight-byte PNG signature; InFolder makes the path, and WriteFile makes
        // the pictures folder on the way.
        const std::string path = sandbox.InFolder("pictures/" + name);
        TestSandbox::WriteFile(path, "\x89PNG\r\n\x1a\n");
        return path;
    }

    // Types `text` at the end of a file picker's own text field one character
    // at a time, as the keyboard does, so that the toolkit raises its text
    // events; `afterEachKey` runs after every character.
    template <typename AfterKey> void TypeIntoPicker(int id, const wxString& text, AfterKey afterEachKey)
    {
        wxFilePickerCtrl* picker = Control<wxFilePickerCtrl>(id);
        ASSERT_NE(picker, nullptr);
        wxTextCtrl* field = picker->GetTextCtrl();
        ASSERT_NE(field, nullptr);
        for (const wxUniChar ch : text) {
            // The caret goes back to the end before each character, so earlier text is never
            // split.
            field->SetInsertionPointEnd();
            field->WriteText(wxString(ch));
            afterEachKey();
        }
    }

    // Erases a picker's text field from the end one character at a time, as
    // Backspace does.
    template <typename AfterKey> void BackspacePicker(int id, AfterKey afterEachKey)
    {
        wxFilePickerCtrl* picker = Control<wxFilePickerCtrl>(id);
        ASSERT_NE(picker, nullptr);
        wxTextCtrl* field = picker->GetTextCtrl();
        ASSERT_NE(field, nullptr);
        // Stops when the last position is 0, that is when the field is empty; each pass removes
        // the final character.
        while (const long end = field->GetLastPosition()) {
            field->Remove(end - 1, end);
            afterEachKey();
        }
    }

    // Shortcuts to the two pairs of controls in which a combo's choice decides whether the spin
    // can be edited.
    wxComboBox* CornerStyle() { return Control<wxComboBox>(ID_CORNER_STYLE_COMBO); }
    wxSpinCtrl* CornerRadius() { return Control<wxSpinCtrl>(ID_CORNER_RADIUS_SPIN); }
    wxComboBox* GlowMode() { return Control<wxComboBox>(ID_GLOW_MODE_COMBO); }
    wxSpinCtrl* GlowSize() { return Control<wxSpinCtrl>(ID_GLOW_SIZE_SPIN); }
};

} // namespace

// ---------------------------------------------------------------------------
// The page as built

TEST_F(ThemePageTest, TwoBoxesOfTwoColumnGridsInRowOrder)
{
    Open();
    ASSERT_NE(Notebook(), nullptr);
    // The theme page is the notebook's second page.
    wxWindow* page = Notebook()->GetPage(1);
    wxBoxSizer* pageSizer = dynamic_cast<wxBoxSizer*>(page->GetSizer());
    ASSERT_NE(pageSizer, nullptr);
    EXPECT_EQ(pageSizer->GetOrientation(), wxVERTICAL);
    ASSERT_EQ(pageSizer->GetItemCount(), 2u);

    // Every grid cell expands and has a border on all sides; only the proportions and border
    // widths differ.
    const int cell = wxEXPAND | wxALL;
    const struct {
        const wchar_t* title;
        int flag;
        std::vector<Item> cells;
    } boxes[] = {
        {L"Тема",
         wxEXPAND | wxALL,
         {Ctl(ID_ATLAS_CHECK, 0, cell, 8, L"Изображение карты темы"), Ctl(ID_ATLAS_PICKER, 1, cell, 4),
          Ctl(ID_REFLECTION_CHECK, 0, cell, 8, L"Изображение бликов"), Ctl(ID_REFLECTION_PICKER, 1, cell, 4),
          Text(L"Интенсивность бликов", 0, cell, 8), Ctl(ID_REFLECTION_INTENSITY_SLIDER, 0, cell, 4)}},
        {L"Оформление",
         wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM,
         {Text(L"Радиус эффекта размытия", 0, cell, 8), Ctl(ID_BLUR_RADIUS_SLIDER, 0, cell, 4),
          Text(L"Радиус углов окон", 0, cell, 8),
          Row(0, cell, 4,
              {Ctl(ID_CORNER_STYLE_COMBO, 0, wxEXPAND | wxRIGHT, 2),
               Ctl(ID_CORNER_RADIUS_SPIN, 1, wxEXPAND | wxLEFT, 2)}),
          Text(L"Режим свечения заголовка", 0, cell, 8), Ctl(ID_GLOW_MODE_COMBO, 1, cell, 4),
          Text(L"Размер", 0, cell, 8), Ctl(ID_GLOW_SIZE_SPIN, 0, wxALL, 4), Text(L"Цвет заголовка", 0, cell, 8),
          Ctl(ID_CAPTION_COLOUR_PICKER, 0, cell, 4)}},
    };

    // Both boxes take proportion 1 and border 6; the second leaves out wxTOP, so the first box's
    // bottom border is the only gap between them.
    for (size_t b = 0; b < 2; ++b) {
        SCOPED_TRACE(wxString(boxes[b].title).utf8_string());
        wxSizerItem* boxItem = pageSizer->GetItem(b);
        EXPECT_EQ(boxItem->GetProportion(), 1);
        EXPECT_EQ(boxItem->GetFlag(), boxes[b].flag);
        EXPECT_EQ(boxItem->GetBorder(), 6);
        wxStaticBoxSizer* box = dynamic_cast<wxStaticBoxSizer*>(boxItem->GetSizer());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetOrientation(), wxVERTICAL);
        EXPECT_EQ(box->GetStaticBox()->GetLabel(), wxString(boxes[b].title));
        EXPECT_EQ(box->GetStaticBox()->GetParent(), page);

        // Each box holds one flex grid of two columns with no gaps, and only its right column
        // grows.
        ASSERT_EQ(box->GetItemCount(), 1u);
        wxSizerItem* gridItem = box->GetItem(size_t(0));
        EXPECT_EQ(gridItem->GetProportion(), 1);
        EXPECT_EQ(gridItem->GetFlag(), wxEXPAND);
        EXPECT_EQ(gridItem->GetBorder(), 0);
        wxFlexGridSizer* grid = dynamic_cast<wxFlexGridSizer*>(gridItem->GetSizer());
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->GetCols(), 2);
        EXPECT_EQ(grid->GetVGap(), 0);
        EXPECT_EQ(grid->GetHGap(), 0);
        EXPECT_FALSE(grid->IsColGrowable(0));
        EXPECT_TRUE(grid->IsColGrowable(1));

        const std::vector<Item>& cells = boxes[b].cells;
        ASSERT_EQ(grid->GetItemCount(), cells.size());
        // Cells fill the grid row by row, so index 5 is checked as "row 3 right".
        for (size_t i = 0; i < cells.size(); ++i)
            ExpectItem(grid->GetItem(i), cells[i], box->GetStaticBox(),
                       "row " + std::to_string(i / 2 + 1) + (i % 2 ? " right" : " left"));
    }

    // Keyboard traversal follows the rows: controls are created in row order.
    const std::vector<std::vector<int>> focusOrder = {
        {ID_ATLAS_CHECK, ID_ATLAS_PICKER, ID_REFLECTION_CHECK, ID_REFLECTION_PICKER, ID_REFLECTION_INTENSITY_SLIDER},
        {ID_BLUR_RADIUS_SLIDER, ID_CORNER_STYLE_COMBO, ID_CORNER_RADIUS_SPIN, ID_GLOW_MODE_COMBO, ID_GLOW_SIZE_SPIN,
         ID_CAPTION_COLOUR_PICKER}};
    for (size_t b = 0; b < 2; ++b) {
        std::vector<int> ids;
        wxStaticBox* box = static_cast<wxStaticBoxSizer*>(pageSizer->GetItem(b)->GetSizer())->GetStaticBox();
        // Children come in creation order; the id range drops any child whose id falls outside it.
        for (wxWindow* child : box->GetChildren())
            if (child->GetId() >= ID_BLUR_RADIUS_SLIDER && child->GetId() <= ID_CAPTION_COLOUR_PICKER)
                ids.push_back(child->GetId());
        EXPECT_EQ(ids, focusOrder[b]);
    }
}

// Both pickers open existing PNG files only, show their path in a text field beside the button,
// and start empty and disabled when nothing is stored.
TEST_F(ThemePageTest, ImagePickersAreDisabledPngOpenersOnTheButtonFace)
{
    Open(); // nothing stored: both pickers stay as built
    for (int id : {ID_ATLAS_PICKER, ID_REFLECTION_PICKER}) {
        SCOPED_TRACE(id);
        wxFilePickerCtrl* picker = Control<wxFilePickerCtrl>(id);
        EXPECT_TRUE(picker->HasFlag(wxFLP_OPEN));
        EXPECT_TRUE(picker->HasFlag(wxFLP_FILE_MUST_EXIST));
        EXPECT_FALSE(picker->HasFlag(wxFLP_SAVE));
        EXPECT_NE(picker->GetTextCtrl(), nullptr) << "the path is shown beside the button";
        wxGenericFileDirButton* button = dynamic_cast<wxGenericFileDirButton*>(picker->GetPickerCtrl());
        ASSERT_NE(button, nullptr);
        // The prompt and wildcard are read from the button, because no test opens the dialog.
        EXPECT_EQ(PickerButtonPeek::Wildcard(button), wxString(L"Изображения PNG (*.png)|*.png"));
        EXPECT_EQ(PickerButtonPeek::Message(button), "Select a file");
        EXPECT_EQ(picker->GetPath(), wxString());
        EXPECT_FALSE(picker->IsEnabled());
        // A disabled picker takes the button-face colour as its background.
        EXPECT_EQ(picker->GetBackgroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    }
    for (int id : {ID_ATLAS_CHECK, ID_REFLECTION_CHECK}) {
        // Both check boxes start cleared and have two states only.
        EXPECT_FALSE(Control<wxCheckBox>(id)->GetValue());
        EXPECT_FALSE(Control<wxCheckBox>(id)->Is3State());
    }
}

// Checks the ranges of the two sliders and two spins, the read-only combos' items in order, and
// the colour picker's default.
TEST_F(ThemePageTest, RangesStylesAndItems)
{
    Open();
    const struct {
        int id, min, max;
    } sliders[] = {{ID_BLUR_RADIUS_SLIDER, 0, 15}, {ID_REFLECTION_INTENSITY_SLIDER, 0, 100}};
    for (const auto& s : sliders) {
        wxSlider* slider = Control<wxSlider>(s.id);
        EXPECT_EQ(slider->GetMin(), s.min) << s.id;
        EXPECT_EQ(slider->GetMax(), s.max) << s.id;
        EXPECT_TRUE(slider->HasFlag(wxSL_AUTOTICKS)) << s.id;
        EXPECT_FALSE(slider->HasFlag(wxSL_VERTICAL)) << s.id;
        // No label style is set on either slider; the tests read its value through the slider's
        // tip instead.
        EXPECT_EQ(slider->GetWindowStyleFlag() & (wxSL_LABELS | wxSL_VALUE_LABEL | wxSL_MIN_MAX_LABELS), 0) << s.id;
    }
    const struct {
        int id, min, max;
    } spins[] = {{ID_CORNER_RADIUS_SPIN, 0, 25}, {ID_GLOW_SIZE_SPIN, 0, 30}};
    for (const auto& s : spins) {
        wxSpinCtrl* spin = Control<wxSpinCtrl>(s.id);
        EXPECT_EQ(spin->GetMin(), s.min) << s.id;
        EXPECT_EQ(spin->GetMax(), s.max) << s.id;
        EXPECT_TRUE(spin->HasFlag(wxSP_ARROW_KEYS)) << s.id;
        EXPECT_TRUE(spin->HasFlag(wxALIGN_RIGHT)) << s.id;
    }
    const struct {
        int id;
        std::vector<const wchar_t*> items;
    } combos[] = {
        {ID_CORNER_STYLE_COMBO, {L"Стиль Win7", L"Стиль Win8", L"Произвольно"}},
        {ID_GLOW_MODE_COMBO, {L"Без свечения", L"На основе карты", L"На основе карты и темы", L"На основе темы"}}};
    for (const auto& c : combos) {
        wxComboBox* combo = Control<wxComboBox>(c.id);
        EXPECT_TRUE(combo->HasFlag(wxCB_READONLY)) << c.id;
        ASSERT_EQ(combo->GetCount(), c.items.size()) << c.id;
        for (size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(combo->GetString(i), wxString(c.items[i])) << c.id << " item " << i;
    }
    // With nothing stored, the caption colour shows black.
    EXPECT_EQ(Control<wxColourPickerCtrl>(ID_CAPTION_COLOUR_PICKER)->GetColour(), *wxBLACK);
}

// ---------------------------------------------------------------------------
// What a load shows

namespace {

// One load case: the stored radius, the preset the combo should show, and whether the spin can be
// edited.
struct CornerLoad {
    int32_t radius;
    int preset;
    bool spinEnabled;
};

class CornerLoadTest : public ThemePageTest, public ::testing::WithParamInterface<CornerLoad> {};

} // namespace

TEST_P(CornerLoadTest, RadiusShowsAsPreset)
{
    const CornerLoad& c = GetParam();
    // Only the radius is stored; every other value stays at its default.
    OpenWithLines({Line("RoundRectRadius", c.radius)});
    EXPECT_EQ(CornerStyle()->GetSelection(), c.preset);
    EXPECT_EQ(CornerRadius()->GetValue(), c.radius);
    EXPECT_EQ(CornerRadius()->IsEnabled(), c.spinEnabled);
}

// 12 shows as the first preset and 0 as the second, both with the spin disabled; any other radius,
// here 5 and 25, shows as the third, custom entry with the spin enabled. The cases are named
// radius12, radius0 and so on.
INSTANTIATE_TEST_SUITE_P(Radii, CornerLoadTest,
                         ::testing::Values(CornerLoad{12, 0, false}, CornerLoad{0, 1, false}, CornerLoad{5, 2, true},
                                           CornerLoad{25, 2, true}),
                         [](const ::testing::TestParamInfo<CornerLoad>& info) {
                             return "radius" + std::to_string(info.param.radius);
                         });

namespace {

class GlowLoadTest : public ThemePageTest, public ::testing::WithParamInterface<int> {};

} // namespace

TEST_P(GlowLoadTest, ModeShowsWithItsSizeEditableOnlyForTheThemeMode)
{
    const int mode = GetParam();
    // The stored value holds the size from bit 16 up and the mode below it, so size 7 with mode 3
    // is 7 << 16 | 3, that is 0x00070003. The spin shows the size in every mode, but only mode 3
    // enables it.
    OpenWithLines({Line("TextGlowMode", 7u << 16 | uint32_t(mode))});
    EXPECT_EQ(GlowMode()->GetSelection(), mode);
    EXPECT_EQ(GlowSize()->GetValue(), 7);
    EXPECT_EQ(GlowSize()->IsEnabled(), mode == 3);
}

INSTANTIATE_TEST_SUITE_P(Modes, GlowLoadTest, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "mode" + std::to_string(info.param); });

namespace {

// One load case: the stored deviation, the slider position it shows as, and the tip text.
struct BlurLoad {
    int32_t deviation;
    int position;
    const char* tip;
};

class BlurLoadTest : public ThemePageTest, public ::testing::WithParamInterface<BlurLoad> {};

} // namespace

TEST_P(BlurLoadTest, DeviationShowsAsRadiusWithTip)
{
    const BlurLoad& c = GetParam();
    OpenWithLines({Line("BlurDeviation", c.deviation)});
    EXPECT_EQ(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)->GetValue(), c.position);
    EXPECT_EQ(Tip(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)), c.tip);
}

// The pairs agree with a radius of deviation × 3 / 10, rounded: 30 gives 9, 33 gives 9.9 shown as
// 10, 16 gives 4.8 shown as 5, and 100 gives 30, which the slider clamps to its maximum of 15
// while the tip still says 30.
INSTANTIATE_TEST_SUITE_P(Deviations, BlurLoadTest,
                         ::testing::Values(BlurLoad{30, 9, "9"}, BlurLoad{33, 10, "10"}, BlurLoad{16, 5, "5"},
                                           // The tip tells the radius the slider cannot reach.
                                           BlurLoad{100, 15, "30"}),
                         [](const ::testing::TestParamInfo<BlurLoad>& info) {
                             return "deviation" + std::to_string(info.param.deviation);
                         });

TEST_F(ThemePageTest, StoredImagePathsCheckTheirBoxAndEnableTheirPicker)
{
    const struct {
        const char* name;
        int check, picker;
    } images[] = {{"CustomThemeAtlas", ID_ATLAS_CHECK, ID_ATLAS_PICKER},
                  {"CustomThemeReflection", ID_REFLECTION_CHECK, ID_REFLECTION_PICKER}};
    for (size_t stored = 0; stored < 2; ++stored) {
        SCOPED_TRACE(images[stored].name);
        // Each pass stores one image path only and checks that the other box stays cleared, with
        // its picker disabled and empty.
        OpenWithLines({std::string("\"") + images[stored].name + "\"=\"/pictures/" + images[stored].name + ".png\""});
        for (size_t i = 0; i < 2; ++i) {
            const bool present = i == stored;
            EXPECT_EQ(Control<wxCheckBox>(images[i].check)->GetValue(), present) << images[i].name;
            EXPECT_EQ(Control<wxFilePickerCtrl>(images[i].picker)->IsEnabled(), present) << images[i].name;
            EXPECT_EQ(Control<wxFilePickerCtrl>(images[i].picker)->GetPath(),
                      present ? wxString("/pictures/") + images[i].name + ".png" : wxString())
                << images[i].name;
        }
        // Closed before the next pass opens the window over a store that has been written again.
        CloseWindow();
    }
}

// ---------------------------------------------------------------------------
// The handlers' rules

namespace {

// Names the stored value and the identifiers of the check box and picker that edit it.
struct ImageBox {
    const char* valueName;
    int check, picker;
};

class ImageBoxTest : public ThemePageTest, public ::testing::WithParamInterface<ImageBox> {};

} // namespace

TEST_P(ImageBoxTest, ClearingStoresTheEmptyPathAndCheckingAgainStoresNothing)
{
    const ImageBox& c = GetParam();
    OpenWithLines({std::string("\"") + c.valueName + "\"=\"/pictures/chosen.png\""});
    wxFilePickerCtrl* picker = Control<wxFilePickerCtrl>(c.picker);
    ASSERT_TRUE(picker->IsEnabled());

    // Clearing the box empties and disables the picker and deletes the value, since an empty path
    // is never stored as text.
    Check(c.check, false);
    EXPECT_FALSE(picker->IsEnabled());
    EXPECT_EQ(picker->GetPath(), wxString());
    EXPECT_EQ(UserText(c.valueName), std::nullopt) << "the empty path equals the default and is deleted";

    // The content from before checking again must match the content afterwards: an enabled but
    // empty picker writes nothing.
    const std::string before = sandbox.UserContent();
    Check(c.check, true);
    EXPECT_TRUE(picker->IsEnabled());
    EXPECT_EQ(picker->GetPath(), wxString());
    EXPECT_EQ(sandbox.UserContent(), before) << "checking the box stores nothing until a file is chosen";

    const std::string other = ImageFile("other.png");
    // A chosen file that exists is stored as its full path.
    PickFile(c.picker, other);
    EXPECT_EQ(UserText(c.valueName), other);
}

INSTANTIATE_TEST_SUITE_P(
    Images, ImageBoxTest,
    ::testing::Values(ImageBox{"CustomThemeAtlas", ID_ATLAS_CHECK, ID_ATLAS_PICKER},
                      ImageBox{"CustomThemeReflection", ID_REFLECTION_CHECK, ID_REFLECTION_PICKER}),
    [](const ::testing::TestParamInfo<ImageBox>& info) { return std::string(info.param.valueName); });

// ---------------------------------------------------------------------------
// A path typed into a picker's text field

namespace {

// Counts the writes of the user's store between looks at it: a write changes
// its mark (its content, or at least what tells a rewritten store).
class StoreWrites {
public:
    // Starts from the store's mark at construction, so only changes made after that point count.
    explicit StoreWrites(const TestSandbox& sandbox) : sandbox(sandbox), last(sandbox.UserMark()) {}

    // Compares the current mark with the last one seen; several writes between two calls count as
    // one, so a test that wants each write counted calls this after every step.
    void Observe()
    {
        const TestSandbox::Mark now = sandbox.UserMark();
        if (now != last)
            ++count;
        last = now;
    }

    int Count() const { return count; }

private:
    const TestSandbox& sandbox;
    TestSandbox::Mark last;
    int count = 0;
};

class TypedPathTest : public ThemePageTest, public ::testing::WithParamInterface<ImageBox> {};

} // namespace

TEST_P(TypedPathTest, OnlyACompletePathOfAFileOrAnEmptyFieldIsStoredAndAnnounced)
{
    const ImageBox& c = GetParam();
    const std::string image = ImageFile("atlas.png");
    // An empty store, so the value starts out absent.
    OpenWithLines({});
    Check(c.check, true);
    wxFilePickerCtrl* picker = Control<wxFilePickerCtrl>(c.picker);
    wxTextCtrl* field = picker->GetTextCtrl();
    ASSERT_EQ(field->GetValue(), wxString());
    // Messages from opening and checking are cleared, so only the notices caused by typing are
    // counted.
    sandbox.ClearMessages();
    StoreWrites writes(sandbox);

    // On the way the field names the folders of the path, then prefixes of
    // the file name: none of them is stored.
    TypeIntoPicker(c.picker, image, [&] {
        // Observed after every character, so a write at any keystroke shows up as its own change.
        writes.Observe();
        // The expected value depends on the field matching the whole path, so the last character
        // is the only point where the value may appear.
        const bool complete = field->GetValue() == wxString(image);
        EXPECT_EQ(UserText(c.valueName), complete ? std::optional<std::string>(image) : std::nullopt)
            << "typed so far: " << field->GetValue();
    });
    EXPECT_EQ(field->GetValue(), wxString(image));
    EXPECT_EQ(picker->GetPath(), wxString(image));
    // One write, at the last character, and one theme-changed notice for it.
    EXPECT_EQ(writes.Count(), 1);
    EXPECT_EQ(sandbox.Codes(), (std::vector<uint32_t>{velmora::platform::kMessageThemeChanged}));
    ASSERT_FALSE(sandbox.Messages().empty());
    // probe holds the user store as it was when the message reached the compositor's window, so
    // finding the path there shows that the store was written first.
    EXPECT_NE(sandbox.Messages().front().probe.find(image), std::string::npos)
        << "the path was stored before the compositor was told";

    // Erasing keeps the stored path until the field is empty, which stores
    // the empty path: the default, so the value is deleted.
    sandbox.ClearMessages();
    StoreWrites erasing(sandbox);
    // Observing after each Backspace shows that no partly erased text causes a write.
    BackspacePicker(c.picker, [&] {
        erasing.Observe();
        EXPECT_EQ(UserText(c.valueName), field->IsEmpty() ? std::nullopt : std::optional<std::string>(image))
            << "left in the field: " << field->GetValue();
    });
    EXPECT_EQ(picker->GetPath(), wxString());
    // Only the final deletion counts as a write, and it sends one notice.
    EXPECT_EQ(erasing.Count(), 1);
    EXPECT_EQ(sandbox.Codes(), (std::vector<uint32_t>{velmora::platform::kMessageThemeChanged}));
}

TEST_P(TypedPathTest, AFolderOrAMissingFileIsNeverStored)
{
    const ImageBox& c = GetParam();
    const std::string image = ImageFile("atlas.png");
    // The folder itself, the folder with a trailing separator, and a file that does not exist:
    // none of them names an existing file.
    const struct {
        const char* what;
        std::string path;
    } paths[] = {{"folder", sandbox.InFolder("pictures")},
                 {"folder with a separator", sandbox.InFolder("pictures/")},
                 {"missing file", sandbox.InFolder("pictures/missing.png")}};
    for (const auto& p : paths) {
        SCOPED_TRACE(p.what);

        // Typed into an empty field.
        OpenWithLines({});
        Check(c.check, true);
        sandbox.ClearMessages();
        StoreWrites writes(sandbox);
        // Typed character by character into an empty field, neither the prefixes nor the whole
        // text is stored or announced, though the text stays in the field.
        TypeIntoPicker(c.picker, p.path, [&] { writes.Observe(); });
        wxFilePickerCtrl* picker = Control<wxFilePickerCtrl>(c.picker);
        EXPECT_EQ(picker->GetTextCtrl()->GetValue(), wxString(p.path)) << "the text stays in the field";
        EXPECT_EQ(writes.Count(), 0);
        EXPECT_EQ(UserText(c.valueName), std::nullopt);
        EXPECT_TRUE(sandbox.Codes().empty());

        // Put in whole in place of a stored image, as a paste does.
        OpenWithLines({TextLine(c.valueName, image)});
        ASSERT_EQ(Control<wxFilePickerCtrl>(c.picker)->GetPath(), wxString(image));
        const std::string before = sandbox.UserContent();
        StoreWrites replacing(sandbox);
        // The whole path at once, put in place of a stored image, must leave the store's content
        // as it was and send no notice.
        PickFile(c.picker, p.path);
        // One look after the pick; the mark also catches a rewrite that leaves the content the
        // same.
        replacing.Observe();
        EXPECT_EQ(replacing.Count(), 0);
        EXPECT_EQ(sandbox.UserContent(), before);
        EXPECT_TRUE(sandbox.Codes().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Images, TypedPathTest,
    ::testing::Values(ImageBox{"CustomThemeAtlas", ID_ATLAS_CHECK, ID_ATLAS_PICKER},
                      ImageBox{"CustomThemeReflection", ID_REFLECTION_CHECK, ID_REFLECTION_PICKER}),
    [](const ::testing::TestParamInfo<ImageBox>& info) { return std::string(info.param.valueName); });

TEST_F(ThemePageTest, PresetsPutTheirRadiusAndCustomKeepsWhateverIsThere)
{
    // Starts from 5, a custom radius, so the first step changes both the selection and the radius.
    OpenWithLines({Line("RoundRectRadius", 5)});
    // Each step chooses a preset, then checks the spin's value and state and what is stored;
    // choosing custom keeps the spin's current value, whether 12 or 0.
    const struct {
        int preset;
        int radius;
        bool enabled;
        std::optional<int32_t> stored;
    } steps[] = {
        {0, 12, false, 12},          // Win7
        {2, 12, true, 12},           // custom keeps 12
        {1, 0, false, std::nullopt}, // Win8: 0 is the default and is deleted
        {2, 0, true, std::nullopt},  // custom keeps 0
        {0, 12, false, 12},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.preset);
        Choose(ID_CORNER_STYLE_COMBO, s.preset);
        EXPECT_EQ(CornerRadius()->GetValue(), s.radius);
        EXPECT_EQ(CornerRadius()->IsEnabled(), s.enabled);
        // UserNumber gives nullopt for an absent value, which is how the deleted default shows
        // here.
        EXPECT_EQ(UserNumber("RoundRectRadius"), s.stored);
    }
}

namespace {

struct CustomRadius {
    const char* name;
    std::optional<int> spin; // the value typed into the spin after choosing custom, if any
    int32_t stored;
    int presetAfterLoad;
};

class CustomRadiusTest : public ThemePageTest, public ::testing::WithParamInterface<CustomRadius> {};

} // namespace

TEST_P(CustomRadiusTest, StaysCustomUntilTheNextLoadShowsThePreset)
{
    const CustomRadius& c = GetParam();
    // 12 is the first preset's radius, so choosing custom leaves the spin at 12 unless a case
    // types a value.
    OpenWithLines({Line("RoundRectRadius", 12)});
    Choose(ID_CORNER_STYLE_COMBO, 2);
    if (c.spin)
        Spin(ID_CORNER_RADIUS_SPIN, *c.spin);
    EXPECT_EQ(CornerStyle()->GetSelection(), 2);
    EXPECT_TRUE(CornerRadius()->IsEnabled());
    // A deleted value reads as 0, the default, so the spinTo0 case expects 0.
    EXPECT_EQ(UserNumber("RoundRectRadius").value_or(0), c.stored);

    // After the save, the page again shows the preset that matches the stored radius: 12 gives
    // preset 0 and 0 gives preset 1, each with the spin disabled.
    Save();
    EXPECT_EQ(CornerStyle()->GetSelection(), c.presetAfterLoad);
    EXPECT_EQ(CornerRadius()->GetValue(), c.stored);
    EXPECT_FALSE(CornerRadius()->IsEnabled());
}

// The name field becomes each case's test name.
INSTANTIATE_TEST_SUITE_P(Radii, CustomRadiusTest,
                         ::testing::Values(CustomRadius{"customWith12", std::nullopt, 12, 0},
                                           CustomRadius{"spinTo12", 12, 12, 0}, CustomRadius{"spinTo0", 0, 0, 1}),
                         [](const ::testing::TestParamInfo<CustomRadius>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ThemePageTest, GlowSizeIsEditableAndStoredOnlyWithTheThemeMode)
{
    OpenWithLines({Line("TextGlowMode", 0)});
    // Only mode 3 enables the size; with the spin still at 0, the stored value is just 3.
    Choose(ID_GLOW_MODE_COMBO, 3);
    EXPECT_TRUE(GlowSize()->IsEnabled());
    EXPECT_EQ(UserNumber("TextGlowMode"), 3);

    // SentSets is cleared so that only the spin's effects are counted.
    SentSets().clear();
    // The size is stored inside the mode's value: 12 << 16 | 3 is 0x000C0003.
    Spin(ID_GLOW_SIZE_SPIN, 12);
    EXPECT_EQ(UserNumber("TextGlowMode"), 12 << 16 | 3) << "the size goes out through the mode's setting";
    EXPECT_EQ(SentSets().size(), 2u) << "a forced refresh of the colour parameters";

    const struct {
        int mode;
        std::optional<int32_t> stored;
    } others[] = {{1, std::nullopt}, {2, 2}, {0, 0}};
    for (const auto& o : others) {
        Choose(ID_GLOW_MODE_COMBO, o.mode);
        EXPECT_FALSE(GlowSize()->IsEnabled()) << o.mode;
        EXPECT_EQ(GlowSize()->GetValue(), 12) << o.mode;
        EXPECT_EQ(UserNumber("TextGlowMode"), o.stored) << o.mode;
    }
    // Going back to mode 3 stores the kept size with it.
    Choose(ID_GLOW_MODE_COMBO, 3);
    EXPECT_EQ(UserNumber("TextGlowMode"), 12 << 16 | 3) << "the kept size comes back with the mode";
}

TEST_F(ThemePageTest, SliderTipsFollowThePositionAndTheStoredValueFollowsTheSlider)
{
    Open();
    // A blur position stores a deviation: 9 stores 30, the default, so the value is deleted, while
    // 0 stores 0 and 15 stores 50. A reflection position stores itself, its tip adds a percent
    // sign, and 0 is the default and is deleted.
    const struct {
        int id, position;
        const char* tip;
        const char* valueName;
        std::optional<int32_t> stored;
    } slides[] = {
        {ID_BLUR_RADIUS_SLIDER, 9, "9", "BlurDeviation", std::nullopt}, // 30, the default
        {ID_BLUR_RADIUS_SLIDER, 0, "0", "BlurDeviation", 0},
        {ID_BLUR_RADIUS_SLIDER, 15, "15", "BlurDeviation", 50},
        {ID_REFLECTION_INTENSITY_SLIDER, 40, "40%", "ColorizationGlassReflectionIntensity", 40},
        {ID_REFLECTION_INTENSITY_SLIDER, 100, "100%", "ColorizationGlassReflectionIntensity", 100},
        {ID_REFLECTION_INTENSITY_SLIDER, 0, "0%", "ColorizationGlassReflectionIntensity", std::nullopt},
    };
    for (const auto& s : slides) {
        SCOPED_TRACE(std::string(s.valueName) + " " + std::to_string(s.position));
        // Each slide starts from wherever the previous row left that slider.
        Slide(s.id, s.position);
        EXPECT_EQ(Tip(Control<wxSlider>(s.id)), s.tip);
        EXPECT_EQ(UserNumber(s.valueName), s.stored);
    }
}
