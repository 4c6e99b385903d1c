#pragma once

#include "platform/StoreStatus.h"

#include <wx/string.h>

#include <string>

// What became of one write to a store, and where that store is when it failed.
struct StoreOutcome {
    velmora::platform::StoreStatus status = velmora::platform::StoreStatus::Ok;
    std::string location;
};

// The one line the status bar shows when a store could not be written (or,
// with `reading`, read): the place and the reason, for example
// "Не удалось сохранить ~/.config/velmora/user.reg: нет прав на запись".
// Empty for StoreStatus::Ok.
wxString StoreProblemText(velmora::platform::StoreStatus status, const std::string& location, bool reading);
