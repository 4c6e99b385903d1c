// The Linux compositor's state file as the window sees it: the visual style's
// opacity is kept there beside the colour parameters, and a file that is no
// registry export is neither shown nor replaced.

#include "TestSandbox_linux.h"
#include "WindowFixture.h"

using namespace velmora::test;

TEST_F(WindowTest, ThemeTransparencyComesFromTheCompositorState)
{
    Open();
    EXPECT_EQ(window->GetThemeTransparency(), 1.0f);
    TempStoreOf(sandbox).WriteCompositorStateFile(std::string(kRegHeader) +
                                                  "[HKEY_CURRENT_USER\\Software\\Velmora\\Compositor]\n"
                                                  "\"ColorizationOpacity\"=dword:0000004b\n");
    EXPECT_EQ(window->GetThemeTransparency(), 0.75f);
}

TEST_F(WindowTest, AnUnreadableCompositorStateIsNeitherShownNorReplaced)
{
    TempStore& store = TempStoreOf(sandbox);
    store.WriteCompositorStateFile("not a registry export\n");
    Open();
    Check(ID_AUTO_COLOUR_CHECK, false);
    Slide(ID_TRANSPARENCY_SLIDER, 100);
    EXPECT_EQ(store.ReadCompositorStateFile(), "not a registry export\n");
    EXPECT_EQ(SentSets().back().color >> 24, 100u) << "the set still reaches the entry point";
}
