// The compositor's colour parameters: reading them as the colour baseline,
// showing them, and sending new sets built from the controls or from the
// desktop background.

#include "colorization/ColorizationBridge.h"

#include "app/ControlIds.h"
#include "app/MainWindow.h"
#include "colorization/GlassButton.h"
#include "settings/PercentText.h"
#include "settings/SettingDescriptors.h"

#include <wx/checkbox.h>
#include <wx/slider.h>

int32_t AlphaToIntensity(uint32_t alpha)
{
    const double x = ((alpha / 255.0 - 0.1) / 0.75) * 100.0 + 10.0;
    return static_cast<int32_t>(x);
}

ColorizationParameters ComputeBalances(uint32_t colour)
{
    const int32_t t = AlphaToIntensity(colour >> 24);
    int32_t cb, ab, bb;
    if (t >= 100) {
        cb = 90;
        ab = 10;
        bb = 0;
    } else if (t < 50) {
        cb = 5;
        ab = t - 5;
        bb = 100 - t;
    } else if (t >= 95) {
        cb = t - 25;
        ab = 0;
        bb = 125 - t;
    } else {
        ab = 95 - t;
        bb = 50 - (t - 50) / 2;
        cb = 100 - ab - bb;
    }
    ColorizationParameters result{};
    result.colorBalance = static_cast<uint32_t>(cb);
    result.afterglowBalance = static_cast<uint32_t>(ab);
    result.blurBalance = static_cast<uint32_t>(bb);
    return result;
}

void MainWindow::ApplyColorization(bool forceRefresh)
{
    ColorizationParameters p = colorizationRecord;
    p.sixthParameter = 1;
    p.afterglowBalance = 10;

    // Automatic mode needs the desktop background's colour; without it the
    // colour comes from the controls as in manual mode. A colour call that
    // fails (the object's server gone, or unable to say) gives no colour: what
    // it left in the word is not one.
    const velmora::platform::ColorizationServices& services = colorizationServices;
    uint32_t c = 0;
    if (autoColourCheck && autoColourCheck->GetValue() && services.desktopWallpaper && services.getWallpaperColor &&
        services.getWallpaperColor(services.desktopWallpaper, &c) >= 0) {
        const int32_t t = AlphaToIntensity(c >> 24);
        p.color = c;
        p.afterglowColor = c;
        p.colorBalance = static_cast<uint32_t>(t - 10);
        p.blurBalance = static_cast<uint32_t>(100 - t);
    } else {
        const uint32_t rgb = (mainColourButton ? mainColourButton->GetColour() : 0) & 0x00FFFFFFu;
        const uint32_t alpha = transparencySlider ? static_cast<uint32_t>(transparencySlider->GetValue()) : 0;
        p.color = (alpha << 24) | rgb;
        p.afterglowColor = p.color;
        if (balanceSlider)
            p.colorBalance = static_cast<uint32_t>(balanceSlider->GetValue());
    }

    if (!services.setColorizationParameters)
        return;
    if (forceRefresh) {
        ColorizationParameters q = p;
        q.color += 1u; // unsigned: 0xFFFFFFFF wraps to 0
        services.setColorizationParameters(&q, 0);
    }
    // Where the parameters could not be kept, the status bar says why; a set
    // that lands clears what an earlier one reported.
    const velmora::platform::StoreStatus status =
        velmora::platform::StoreStatusOfColorizationResult(services.setColorizationParameters(&p, 0));
    ReportStore(colourParametersStore, {status, status == velmora::platform::StoreStatus::Ok
                                                    ? std::string()
                                                    : velmora::platform::ColorizationStoreLocation()});
}

void MainWindow::LoadColorization()
{
    if (colorizationServices.getColorizationParameters)
        colorizationServices.getColorizationParameters(&colorizationRecord);
    ShowColorization();

    const uint32_t color = colorizationRecord.color;
    if (SettingDescriptor* inactive = FindSetting(ID_INACTIVE_COLOUR_BUTTON))
        inactive->defaultValue = static_cast<int32_t>(color);
    glassPalette[kPaletteSize - 1] = wxColour((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF, 255);
    if (mainColourButton)
        mainColourButton->SetPalette(glassPalette);
    if (inactiveColourButton)
        inactiveColourButton->SetPalette(glassPalette);
}

void MainWindow::ShowColorization()
{
    if (mainColourButton)
        mainColourButton->SetColour(colorizationRecord.color);
    if (balanceSlider) {
        balanceSlider->SetValue(static_cast<int>(colorizationRecord.colorBalance));
        balanceSlider->SetToolTip(PercentText(colorizationRecord.colorBalance));
    }
    if (transparencySlider) {
        transparencySlider->SetValue(static_cast<int>(colorizationRecord.color >> 24));
        transparencySlider->SetToolTip(TransparencyText(transparencySlider->GetValue()));
    }
}
