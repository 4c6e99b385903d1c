/*
 * Builds the one-line message for a settings store that could not be read or written. Reason turns
 * a StoreStatus into a short reason text. StoreProblemText puts that reason after a read or write
 * phrase naming the place. Ok gives no message at all.
 */
#include "settings/StoreProblemText.h"

using velmora::platform::StoreStatus;

namespace {

const wchar_t* Reason(StoreStatus status, bool reading)
{
    switch (status) {
    case StoreStatus::Ok:
        return L"";
    case StoreStatus::FileReadOnly:
        return L"нет прав на запись";
    case StoreStatus::FolderReadOnly:
        return L"нет прав на запись в папку";
    case StoreStatus::Unreadable:
        return L"нет прав на чтение";
    case StoreStatus::NotAnExport:
        return L"не файл экспорта реестра";
    case StoreStatus::TooLarge:
        return L"файл слишком большой";
    case StoreStatus::NotAFile:
        return L"на месте файла не обычный файл";
    case StoreStatus::NotAFolder:
        return L"на месте папки файл";
    case StoreStatus::NoSpace:
        return L"нет места на диске";
    case StoreStatus::Locked:
        return L"файл занят другой программой";
    case StoreStatus::NotStorable:
        return L"значение нельзя сохранить";
    case StoreStatus::BrokenLink:
        return L"ссылка ведёт к несуществующему файлу";
    case StoreStatus::Failed:
        break;
    }
    // Failed, and any status value the switch does not list, falls through to the generic reason,
    // worded for reading or for writing as `reading` says.
    return reading ? L"ошибка чтения" : L"ошибка записи";
}

} // namespace

wxString StoreProblemText(StoreStatus status, const std::string& location, bool reading)
{
    // The early return keeps Reason's empty text for Ok out of any message.
    if (status == StoreStatus::Ok)
        return wxString();
    // An empty location falls back to a generic name for the settings store; a given one is taken
    // as UTF-8 bytes.
    const wxString place = location.empty() ? wxString(L"хранилище настроек") : wxString::FromUTF8(location);
    return wxString::Format(reading ? L"Не удалось прочитать %s: %s" : L"Не удалось сохранить %s: %s", place,
                            Reason(status, reading));
}
