#pragma once

#include "platform/Hive.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Part of the Linux emulation of the registry: the text of a registry export,
// the format of the store files that stand in for the hives.
namespace velmora::reg {

// The hives of the registry keys over these files, one enum for both.
using platform::Hive;

// One registry key addressed inside an export file: hive and backslash path.
struct KeyName {
    Hive hive;
    std::string path;
};

// An in-memory registry export ("Windows Registry Editor Version 5.00" text).
//
// The document keeps every physical line of the file as it was read, so that an
// edit changes only the lines of the one value it touches and the rest of the
// file is written back byte for byte. Section and value names compare without
// regard to ASCII case; the spelling already in the file is kept.
class RegDocument {
public:
    // Takes the raw bytes of a file (UTF-8 with or without BOM, or UTF-16LE with
    // BOM; "\n" or "\r\n"; header "Windows Registry Editor Version 5.00" or
    // "REGEDIT4"). Empty input is an empty document. Returns false when the bytes
    // are not a registry export (the first line is no known header, or UTF-16
    // that does not decode): such a document holds no values and must never be
    // written back. A line that is not valid UTF-8 or holds a NUL is kept byte
    // for byte and is no value; every other line reads as usual.
    bool Parse(const std::string& bytes);
    // The same over bytes the document keeps a share of rather than a copy.
    bool Parse(std::shared_ptr<const std::string> bytes);

    // True while the content can be serialised without losing anything.
    bool IsUnderstood() const { return understood; }

    // REG_DWORD read as a signed 32-bit integer; false when absent or of
    // another type, leaving `value` untouched.
    bool QueryDword(const KeyName& key, const std::string& name, int32_t& value) const;
    // REG_SZ, or REG_EXPAND_SZ with %NAME% references expanded from the
    // environment (references to unset variables stay as they are).
    bool QueryText(const KeyName& key, const std::string& name, std::string& value) const;

    // Whether a value of that name is stored in `key`, of any type (a deletion
    // line "name"=- is none).
    bool HasValue(const KeyName& key, const std::string& name) const;

    // True when the document holds a section for `key`.
    bool HasKey(const KeyName& key) const;

    // Edits; each returns true when the document's content changed. A missing
    // section is appended when `createKey` is true; otherwise the edit has no
    // effect. Setting replaces the last line of that name in the section and
    // removes earlier ones; deleting removes every line of that name.
    bool SetDword(const KeyName& key, const std::string& name, int32_t value, bool createKey);
    bool SetText(const KeyName& key, const std::string& name, const std::string& value, bool createKey);
    bool Delete(const KeyName& key, const std::string& name);

    // Prepares the queries of an edited document to find values without
    // reading every line again, as they do after Parse.
    void BuildIndex();

    // The file's content as it is to be written: UTF-8 (a UTF-8 byte-order mark
    // that the file had is kept), each line with the end it was read with.
    std::string Serialize() const;

private:
    enum class Ending : uint8_t { None, Lf, CrLf };
    // One logical line: continuation lines joined with their breaks. The text
    // is a range of the file as read, or of `edits` for a line an edit wrote:
    // a parse allocates nothing per line, and copies of a document share the
    // file's text.
    struct Line {
        uint32_t start = 0;
        uint32_t length = 0;
        Ending ending = Ending::None;
        bool opaque = false; // not text this document can read: kept, never a value
        bool edited = false; // the text is in `edits`
    };
    std::vector<Line> lines;
    std::shared_ptr<const std::string> text; // the file's text (UTF-8), shared by copies
    std::string edits;                       // the text of lines written by edits
    bool understood = true;
    bool utf8Bom = false;
    Ending newline = Ending::Lf;

    std::string_view TextOf(const Line& line) const;
    std::string_view TextOf(size_t i) const { return TextOf(lines[i]); }
    // A line holding `s`, kept in `edits`.
    Line NewLine(std::string_view s, Ending ending);

    // Where the queries look without reading every line again: every line
    // that opens a section, and the section lines of each key by a hash of
    // hive and path folded to lower case; a query reads the lines of its
    // key's sections only. Built by Parse and shared by copies; an edit
    // drops it, and the queries of an edited document read all its lines.
    struct Index {
        struct KeySection {
            uint64_t hash;
            int line;
        };
        std::vector<int> sectionLines;
        std::vector<KeySection> keySections; // by hash, then line
    };
    std::shared_ptr<const Index> index;
    void DropIndex();
    std::vector<int> IndexedSections(const KeyName& key) const;

    struct Found {
        int section = -1;     // index of the key's last section line, -1 when the key has none
        int sectionEnd = 0;   // index one past the last line of that section
        int last = -1;        // last value line of the name
        std::vector<int> all; // every value line of the name in the key's sections, in order
    };
    Found Find(const KeyName& key, const std::string& name) const;
    // The data (the text after "name"=) of the line that counts for `name`.
    bool ValueData(const KeyName& key, const std::string& name, std::string_view& data) const;
    // Sets `name` to the value written as `data` (the text after "name"=).
    bool SetData(const KeyName& key, const std::string& name, const std::string& data, bool createKey);
    // Where a new value line goes in the section [section, sectionEnd).
    int InsertionPoint(int section, int sectionEnd) const;
    // Appends a section line for `key` (and the header when the document is empty).
    void AppendSection(const KeyName& key);
};

// Whether two key paths or value names are the same name, compared as the
// document compares them: without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b);

// Formats one value line as an export writes it.
std::string FormatDwordLine(const std::string& name, int32_t value);
std::string FormatTextLine(const std::string& name, const std::string& value);

} // namespace velmora::reg
