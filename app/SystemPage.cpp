/*
 * Builds the System page as one group box of two check boxes. Each handler passes ApplySetting the
 * same identifier the event table routes to it, so a toggle is stored at once.
 */
#include "app/ControlIds.h"
#include "app/MainWindow.h"
#include "app/PageRowsSizer.h"
#include "app/RowFlags.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

void MainWindow::CreateSystemPage()
{
    // PageRowsSizer keeps the page from asking more height than its one box needs.
    wxBoxSizer* pageSizer = new PageRowsSizer();
    wxStaticBoxSizer* globalBox = new wxStaticBoxSizer(wxVERTICAL, systemPage, L"Глобальные");
    wxStaticBox* box = globalBox->GetStaticBox();

    globalBox->Add(new wxCheckBox(box, ID_LOGGING_CHECK, L"Сохранять все события в файл debug.log"), RowFlags(this));
    globalBox->Add(
        new wxCheckBox(box, ID_DISABLE_ON_BATTERY_CHECK, L"Отключить эффект прозрачности при работе от батареи"),
        RowFlags(this));

    // The page's one group, with the margin of its rows.
    pageSizer->Add(globalBox, RowFlags(this).Proportion(1));
    systemPage->SetSizer(pageSizer);
}

void MainWindow::OnLoggingCheck(wxCommandEvent&)
{
    ApplySetting(ID_LOGGING_CHECK);
}

void MainWindow::OnDisableOnBatteryCheck(wxCommandEvent&)
{
    ApplySetting(ID_DISABLE_ON_BATTERY_CHECK);
}
