// libFuzzer target for the export-format document.
//
// For any input: parsing never crashes; a parsed UTF-8 document serialises to
// exactly its input; an edit that changes nothing leaves the bytes alone; a
// real edit reads back, survives a reparse and leaves the other values as they
// were; a document that was not understood is never edited or serialised.

#include "platform/linux/RegFile.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using velmora::reg::Hive;
using velmora::reg::KeyName;
using velmora::reg::RegDocument;

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "regfile_fuzz: %s\n", what);
        std::abort();
    }
}

const KeyName kKeys[] = {
    {Hive::CurrentUser, "SOFTWARE\\Microsoft\\Windows\\DWM"},
    {Hive::CurrentUser, "Control Panel\\Desktop"},
    {Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\DWM"},
    {Hive::CurrentUser, "X"},
};
const char* const kNames[] = {"a", "A", "BlurDeviation", "x", "", "h", "Тема", "n\"\\"};

// Everything the document says about the names above.
std::string Snapshot(const RegDocument& doc, const KeyName* skipKey = nullptr, const char* skipName = nullptr)
{
    std::string out;
    for (const KeyName& key : kKeys) {
        const bool edited = skipKey && skipKey->hive == key.hive && skipKey->path == key.path;
        if (!edited)
            out += doc.HasKey(key) ? "K" : "k"; // a set may create the edited key
        for (const char* name : kNames) {
            if (edited) {
                // Names that fold to the edited one are the edited value.
                std::string a = name, b = skipName;
                for (char& c : a)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                for (char& c : b)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (a == b)
                    continue;
            }
            int32_t dword = 0;
            std::string text;
            out += doc.QueryDword(key, name, dword) ? "d" + std::to_string(dword) : "-";
            out += doc.QueryText(key, name, text) ? "t" + text : "-";
            out += '|';
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    RegDocument doc;
    const bool parsed = doc.Parse(input);
    Check(parsed == doc.IsUnderstood(), "Parse and IsUnderstood disagree");
    if (!parsed) {
        Check(doc.Serialize().empty(), "an unparseable document serialises");
        Check(!doc.SetDword(kKeys[0], "a", 1, true), "an unparseable document was edited");
        Check(!doc.SetText(kKeys[0], "a", "t", true), "an unparseable document was edited");
        Check(!doc.Delete(kKeys[0], "a"), "an unparseable document was edited");
        return 0;
    }
    const bool utf16 = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
    const std::string original = doc.Serialize();
    if (!utf16)
        Check(original == input, "round trip changed the bytes");
    {
        RegDocument again;
        Check(again.Parse(original), "serialised document does not parse");
        Check(again.Serialize() == original, "reparse changed the bytes");
        Check(Snapshot(again) == Snapshot(doc), "reparse changed the values");
    }

    // The edit's name and value come from the input, so that the fuzzer steers them.
    const KeyName& key = kKeys[size % 4];
    const char* name = kNames[(size / 4) % 8];
    const int32_t value = static_cast<int32_t>(size * 2654435761u);
    const std::string text = input.substr(0, 24);

    // No-op edits: setting what is there, deleting what is not.
    int32_t present = 0;
    if (doc.QueryDword(key, name, present)) {
        RegDocument copy = doc;
        copy.SetDword(key, name, present, false); // may tidy duplicates
        RegDocument twice = copy;
        Check(!twice.SetDword(key, name, present, false), "setting the same value twice changed it");
        Check(twice.Serialize() == copy.Serialize(), "a no-op edit changed bytes");
    }
    {
        RegDocument copy = doc;
        const std::string absentName = std::string(name) + "\x01"
                                                           "absent";
        if (!copy.Delete(key, absentName))
            Check(copy.Serialize() == original, "a delete that reported no change changed bytes");
    }

    // A real edit, read back before and after a reparse.
    const std::string before = Snapshot(doc, &key, name);
    for (int kind = 0; kind < 3; ++kind) {
        RegDocument edited = doc;
        if (kind == 0) {
            edited.SetDword(key, name, value, true);
        } else if (kind == 1) {
            if (!edited.SetText(key, name, text, true))
                continue; // text that cannot be stored
        } else {
            edited.Delete(key, name);
        }
        RegDocument reread;
        Check(reread.Parse(edited.Serialize()), "an edited document does not parse");
        for (const RegDocument* d : {&edited, &reread}) {
            int32_t dword = 0;
            std::string got;
            if (kind == 0) {
                Check(d->QueryDword(key, name, dword) && dword == value, "a set dword does not read back");
            } else if (kind == 1) {
                Check(d->QueryText(key, name, got) && got == text, "a set text does not read back");
            } else {
                Check(!d->QueryDword(key, name, dword) && !d->QueryText(key, name, got), "a deleted value reads");
            }
            Check(Snapshot(*d, &key, name) == before, "an edit changed another value");
        }
    }
    return 0;
}
