/*
 * Reads and edits text in the registry export format while keeping every byte it does not change.
 * Parse turns UTF-16LE input into UTF-8, splits the text into Line ranges, joins hex lines that
 * continue, checks the header and builds an index of section lines keyed by a hash of the key
 * name. Every query goes through Find, which uses that index when present and walks all lines
 * otherwise. SetDword, SetText and Delete rewrite the lines vector, append new text to `edits` and
 * drop the index. Serialize writes each line back with its own line ending.
 */
#include "platform/linux/RegFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace velmora::reg {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// '\n' is left out because lines are split on it; '\r' counts, so the CR of a CR LF inside a
// joined hex line is skipped like any blank.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view TrimRight(std::string_view s)
{
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s)
{
    s = TrimRight(s);
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    return s;
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Folds ASCII letters only, so "HKCU" equals "hkcu", while bytes above 0x7F must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// Returns -1 for anything that is not a hex digit, and callers treat that as unreadable data.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view s)
{
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        // Eight ASCII bytes at a time: most of any store is ASCII.
        uint64_t eight;
        // A set high bit in any of the eight bytes marks a non-ASCII byte and leaves the fast
        // loop; memcpy avoids an unaligned read.
        while (n - i >= sizeof eight) {
            std::memcpy(&eight, s.data() + i, sizeof eight);
            if (eight & 0x8080808080808080ULL)
                break;
            i += sizeof eight;
        }
        if (i >= n)
            break;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        // 0xC0 and 0xC1 are excluded because they can only start overlong two-byte forms.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte needs `extra` more bytes after it: E2 with only one byte after it (n - i =
        // 2) fails here.
        if (n - i <= static_cast<size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Rejects overlong three- and four-byte forms and surrogates. For example, E0 80 80
        // decodes to 0, which is below 0x800.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Expects cp at most 0x10FFFF, as DecodeUtf16Le always supplies. Example: U+00E9 gives 0xC0 | 3 =
// C3 and 0x80 | 0x29 = A9.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// UTF-16LE to UTF-8. False on an odd byte count or an unpaired surrogate.
// With `stopAtNul` the text ends at the first NUL (a string's terminator).
bool DecodeUtf16Le(std::string_view bytes, std::string& out, bool stopAtNul)
{
    // A byte count of 0 is valid and gives an empty string.
    if (bytes.size() % 2 != 0)
        return false;
    out.clear();
    out.reserve(bytes.size() / 2);
    const size_t units = bytes.size() / 2;
    auto unit = [&](size_t k) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * k])) |
               (static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * k + 1])) << 8);
    };
    for (size_t k = 0; k < units; ++k) {
        uint32_t u = unit(k);
        // The rest of the bytes after the terminator are never examined.
        if (u == 0 && stopAtNul)
            return true;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 >= units)
                return false;
            const uint32_t low = unit(k + 1);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the low unit is
            // then skipped.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            ++k;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
        AppendUtf8(out, u);
    }
    return true;
}

// A line the document can read: valid UTF-8 without NULs. Any other line is
// kept byte for byte and holds no value.
bool IsText(std::string_view s)
{
    return s.find('\0') == std::string_view::npos && IsValidUtf8(s);
}

// Text that can stand inside a value line: valid UTF-8 on one line.
bool IsStorable(std::string_view s)
{
    // A line break would split the value over physical lines, and a NUL would make the line opaque
    // on the next parse.
    for (char c : s)
        if (c == '\n' || c == '\r' || c == '\0')
            return false;
    return IsValidUtf8(s);
}

// Escapes exactly the two characters that ReadQuoted reads back, so a"b becomes a\"b and
// round-trips.
std::string Escape(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 2);
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

// Reads a quoted string starting at s[i] == '"' with the two escapes \\ and \".
// On success `i` is one past the closing quote.
bool ReadQuoted(std::string_view s, size_t& i, std::string& out)
{
    // Any other escape, such as \n, or a missing closing quote makes the string unreadable.
    if (i >= s.size() || s[i] != '"')
        return false;
    out.clear();
    for (++i; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (c == '\\') {
            if (i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
                out += s[++i];
                continue;
            }
            return false;
        }
        out += c;
    }
    return false;
}

// `"name"=data`: the unescaped name and the data after '=' (leading blanks removed).
bool SplitNamedValue(std::string_view text, std::string& name, std::string_view& data)
{
    // Blanks are allowed around the name and around '='. The name comes back unescaped, and data
    // is a view into `text`.
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    if (!ReadQuoted(text, i, name))
        return false;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    if (i >= text.size() || text[i] != '=')
        return false;
    ++i;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    data = text.substr(i);
    return true;
}

// The data of a value line, named or the default value (@=).
bool ValueData(std::string_view text, std::string_view& data)
{
    // The default value's name is not returned, and Find only matches quoted names.
    std::string name;
    if (SplitNamedValue(text, name, data))
        return true;
    const std::string_view t = Trim(text);
    if (t.empty() || t.front() != '@')
        return false;
    size_t i = 1;
    while (i < t.size() && IsSpace(t[i]))
        ++i;
    if (i >= t.size() || t[i] != '=')
        return false;
    data = t.substr(i + 1);
    return true;
}

// A hex value line whose last physical line ends in '\' goes on in the next one.
bool Continues(std::string_view text)
{
    // The data must start with "hex", so a string value such as "C:\\" that ends in a backslash
    // does not swallow the next line.
    const std::string_view t = TrimRight(text);
    if (t.empty() || t.back() != '\\')
        return false;
    std::string_view data;
    return ValueData(text, data) && StartsWithNoCase(data, "hex");
}

bool IsBlank(std::string_view text)
{
    return Trim(text).empty();
}

bool IsComment(std::string_view text)
{
    const std::string_view t = Trim(text);
    return !t.empty() && t.front() == ';';
}

// Unreadable is data that ParseData cannot read; Other is a recognised hex type that it does not
// interpret.
enum class Type { Unreadable, Other, Dword, Text, ExpandText };

struct Data {
    Type type = Type::Unreadable;
    uint32_t dword = 0;
    std::string text; // REG_SZ, or REG_EXPAND_SZ before expansion
};

// Comma-separated hex bytes, lines joined by '\' + line break + indentation.
bool ReadHexBytes(std::string_view s, std::string& bytes)
{
    // On a backslash, blanks (including '\r') are skipped and a '\n' must follow. The next line's
    // indentation stays in `joined` and is trimmed from each token. Example: "00,\\\r\n  01" gives
    // the bytes 00 01.
    std::string joined;
    joined.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            joined += s[i];
            continue;
        }
        size_t j = i + 1;
        while (j < s.size() && IsSpace(s[j]))
            ++j;
        if (j == s.size())
            break; // a continuation that the file ends in
        if (s[j] != '\n')
            return false;
        i = j;
    }
    bytes.clear();
    std::string_view rest = Trim(joined);
    if (rest.empty())
        return true;
    while (true) {
        const size_t comma = rest.find(',');
        const std::string_view token = Trim(rest.substr(0, comma));
        if (token.empty()) {
            // Only a trailing comma may leave an empty field.
            return comma == std::string_view::npos && !bytes.empty();
        }
        // One or two digits per byte, so "a" reads as 0x0A and "100" fails.
        if (token.size() > 2)
            return false;
        int value = 0;
        for (char c : token) {
            const int d = HexDigit(c);
            if (d < 0)
                return false;
            value = value * 16 + d;
        }
        bytes += char(value);
        if (comma == std::string_view::npos)
            return true;
        rest = rest.substr(comma + 1);
    }
}

Data ParseData(std::string_view raw)
{
    Data d;
    const std::string_view data = Trim(raw);
    // One to eight hex digits without a 0x prefix, so "dword:1" reads as 1; the digit limit keeps
    // v within 32 bits.
    if (StartsWithNoCase(data, "dword:")) {
        const std::string_view digits = data.substr(6);
        if (digits.empty() || digits.size() > 8)
            return d;
        uint32_t v = 0;
        for (char c : digits) {
            const int h = HexDigit(c);
            if (h < 0)
                return d;
            v = (v << 4) | static_cast<uint32_t>(h);
        }
        d.type = Type::Dword;
        d.dword = v;
        return d;
    }
    if (!data.empty() && data.front() == '"') {
        size_t i = 0;
        // The quoted string must be the whole data: "\"a\" x" stays Unreadable.
        if (ReadQuoted(data, i, d.text) && i == data.size())
            d.type = Type::Text;
        return d;
    }
    // The bytes are decoded as UTF-16LE up to the first NUL, and expansion waits until QueryText.
    if (StartsWithNoCase(data, "hex(2):")) {
        std::string bytes;
        if (ReadHexBytes(data.substr(7), bytes) && DecodeUtf16Le(bytes, d.text, true))
            d.type = Type::ExpandText;
        return d;
    }
    if (StartsWithNoCase(data, "hex:") || StartsWithNoCase(data, "hex("))
        d.type = Type::Other;
    return d;
}

// %NAME% references replaced by the environment; unset ones stay as written.
std::string ExpandReferences(const std::string& s)
{
    // Example: "%%HOME%" gives one '%' and then the expansion of %HOME%. A '%' with no closing
    // partner is copied as it stands.
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '%') {
            out += s[i++];
            continue;
        }
        const size_t close = s.find('%', i + 1);
        if (close == std::string::npos) {
            out.append(s, i, std::string::npos);
            break;
        }
        if (close == i + 1) { // "%%": a plain percent sign, the second one starts anew
            out += '%';
            i = close;
            continue;
        }
        const std::string name = s.substr(i + 1, close - i - 1);
        if (const char* v = std::getenv(name.c_str()))
            out += v;
        else
            out.append(s, i, close - i + 1);
        i = close + 1;
    }
    return out;
}

struct Section {
    bool isSection = false;
    bool matchable = false; // a section of a hive this file can name (not a deletion)
    Hive hive = Hive::CurrentUser;
    std::string_view path;
};

Section ParseSection(std::string_view text)
{
    Section s;
    const std::string_view t = Trim(text);
    // Needs at least "[]": anything shorter or not wrapped in brackets is no section.
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return s;
    s.isSection = true;
    const std::string_view inner = t.substr(1, t.size() - 2);
    // A deletion still counts as a section line, so it ends the section before it but can never be
    // found.
    if (!inner.empty() && inner.front() == '-')
        return s; // [-key]: a deletion
    // A line with no backslash names the hive root, with an empty path. Any other hive name gives
    // a section that cannot be matched.
    const size_t slash = inner.find('\\');
    const std::string_view hive = inner.substr(0, slash);
    s.path = slash == std::string_view::npos ? std::string_view() : inner.substr(slash + 1);
    if (EqualsNoCase(hive, "HKEY_CURRENT_USER") || EqualsNoCase(hive, "HKCU")) {
        s.hive = Hive::CurrentUser;
        s.matchable = true;
    } else if (EqualsNoCase(hive, "HKEY_LOCAL_MACHINE") || EqualsNoCase(hive, "HKLM")) {
        s.hive = Hive::LocalMachine;
        s.matchable = true;
    }
    return s;
}

// A line that cannot be read but opens like a section line still ends the
// section before it: the values after it belong to a key nobody can name.
Section OpaqueSection(std::string_view text)
{
    Section s;
    const std::string_view t = Trim(text);
    s.isSection = !t.empty() && t.front() == '[';
    return s;
}

std::string SectionLine(const KeyName& key)
{
    // Always writes the long hive name, even when the file uses HKCU or HKLM.
    std::string line = key.hive == Hive::CurrentUser ? "[HKEY_CURRENT_USER" : "[HKEY_LOCAL_MACHINE";
    if (!key.path.empty()) {
        line += '\\';
        line += key.path;
    }
    line += ']';
    return line;
}

// Always eight lowercase digits, holding the bits of the signed value: -1 gives dword:ffffffff and
// 255 gives dword:000000ff.
std::string DwordData(int32_t value)
{
    static const char digits[] = "0123456789abcdef";
    const uint32_t v = static_cast<uint32_t>(value);
    std::string out = "dword:";
    for (int shift = 28; shift >= 0; shift -= 4)
        out += digits[(v >> shift) & 0xF];
    return out;
}

std::string TextData(const std::string& value)
{
    return '"' + Escape(value) + '"';
}

std::string ValueLine(const std::string& name, const std::string& data)
{
    return '"' + Escape(name) + "\"=" + data;
}

// The index's name of a key: a hash of hive and path folded to lower case,
// as the document compares them (FNV-1a).
uint64_t KeyHash(Hive hive, std::string_view path)
{
    // The hive letter goes first so the same path in the two hives hashes differently; folding to
    // lower case makes "Software" and "SOFTWARE" share a hash.
    uint64_t hash = 14695981039346656037ULL;
    const auto add = [&hash](unsigned char c) {
        hash ^= c;
        hash *= 1099511628211ULL;
    };
    add(hive == Hive::CurrentUser ? 'U' : 'M');
    for (char c : path)
        add(static_cast<unsigned char>(LowerAscii(c)));
    return hash;
}

// Whether a line may open a section: its first character other than a blank is '['.
bool MayBeSection(std::string_view text)
{
    // This is a cheap filter, so only lines starting with '[' are parsed as sections.
    for (char c : text) {
        if (c == '[')
            return true;
        if (!IsSpace(c))
            return false;
    }
    return false;
}

bool SameValue(const Data& a, const Data& b)
{
    // Only Dword and Text can match, so SetData always rewrites any other type.
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case Type::Dword:
        return a.dword == b.dword;
    case Type::Text:
        return a.text == b.text;
    default:
        return false;
    }
}

} // namespace

namespace {

// The numeric Ending value picks the bytes: 2 gives CR LF, 1 gives LF, and anything else gives
// nothing.
constexpr std::string_view EndingText(uint8_t ending)
{
    return ending == 2 ? std::string_view("\r\n") : ending == 1 ? std::string_view("\n") : std::string_view();
}

} // namespace

// Edited lines point into `edits`, parsed ones into `text`. A view taken from `edits` must not be
// held across NewLine, because appending can reallocate that string.
std::string_view RegDocument::TextOf(const Line& line) const
{
    const std::string& from = line.edited ? edits : *text;
    return std::string_view(from.data() + line.start, line.length);
}

// Lines made here are never opaque, since they hold text the document built itself.
RegDocument::Line RegDocument::NewLine(std::string_view s, Ending ending)
{
    Line line;
    line.start = static_cast<uint32_t>(edits.size());
    line.length = static_cast<uint32_t>(s.size());
    line.ending = ending;
    line.edited = true;
    edits.append(s);
    return line;
}

bool RegDocument::Parse(const std::string& bytes)
{
    // Copies the bytes into a shared string; the other overload takes the shared pointer without
    // copying.
    return Parse(std::make_shared<const std::string>(bytes));
}

bool RegDocument::Parse(std::shared_ptr<const std::string> bytes)
{
    // Every field is reset first, so a failed parse leaves `understood` false. Every query and
    // edit then refuses, and Serialize returns nothing.
    DropIndex();
    lines.clear();
    edits.clear();
    text.reset();
    understood = false;
    utf8Bom = false;
    newline = Ending::Lf;
    if (!bytes)
        bytes = std::make_shared<const std::string>();

    // Lines are ranges of `text`; the UTF-8 of a UTF-16 file is a text of its own.
    size_t pos = 0;
    std::string_view all = *bytes;
    // With the FF FE mark the decoded text replaces the input and the mark is dropped; utf8Bom
    // stays false, so Serialize writes UTF-8.
    if (all.size() >= 2 && static_cast<unsigned char>(all[0]) == 0xFF && static_cast<unsigned char>(all[1]) == 0xFE) {
        auto decoded = std::make_shared<std::string>();
        if (!DecodeUtf16Le(all.substr(2), *decoded, false))
            return false;
        bytes = std::move(decoded);
    } else if (all.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        utf8Bom = true;
        pos = kUtf8Bom.size();
    }
    // Line start and length are 32-bit offsets into the text.
    if (bytes->size() > UINT32_MAX)
        return false;
    text = std::move(bytes);
    const std::string_view view = *text;
    const size_t end = view.size();

    // A text that is valid UTF-8 without a NUL as a whole is so in every
    // line, '\n' being no part of any other character: one pass tells.
    const bool allText = IsText(view.substr(pos));
    // About one line per 40 bytes, as exports run; the vector grows past that.
    lines.reserve((end - pos) / 40 + 8);
    while (pos < end) {
        Line line;
        line.start = static_cast<uint32_t>(pos);
        const size_t nl = view.find('\n', pos);
        // A last line without '\n' keeps Line's default ending.
        if (nl == std::string_view::npos) {
            line.length = static_cast<uint32_t>(end - pos);
            pos = end;
        } else {
            size_t stop = nl;
            // Only a '\r' directly before the '\n' belongs to the ending; any other '\r' stays in
            // the line's text.
            if (stop > pos && view[stop - 1] == '\r') {
                --stop;
                line.ending = Ending::CrLf;
            } else {
                line.ending = Ending::Lf;
            }
            line.length = static_cast<uint32_t>(stop - pos);
            pos = nl + 1;
        }
        // A line is checked on its own only when the text as a whole failed the check.
        line.opaque = !allText && !IsText(TextOf(line));
        // The open line is widened to cover its own break and the new physical line, and it takes
        // that line's ending; ReadHexBytes later removes the break.
        if (!lines.empty() && lines.back().ending != Ending::None && Continues(TextOf(lines.back()))) {
            // The next physical line follows this one's break in the text.
            Line& open = lines.back();
            open.length = line.start + line.length - open.start;
            open.ending = line.ending;
            open.opaque = open.opaque || line.opaque;
        } else {
            lines.push_back(line);
        }
    }

    if (!lines.empty()) {
        const Line& first = lines.front();
        const std::string_view header = TrimRight(TextOf(first));
        // The first line must be exactly one of the two headers (trailing blanks allowed, case
        // significant); otherwise nothing is kept.
        if (first.opaque || (header != kHeader && header != kOldHeader)) {
            lines.clear();
            text.reset();
            utf8Bom = false;
            return false;
        }
        // New lines use the header's line ending.
        if (first.ending != Ending::None)
            newline = first.ending;
    }
    understood = true;
    BuildIndex();
    return true;
}

// The sections of the walk that Find makes, for every key at once.
void RegDocument::BuildIndex()
{
    // Starts at 1 to skip the header. sectionLines holds every section line, including deletions
    // and opaque ones, because each of them ends a range; keySections holds only matchable ones.
    auto built = std::make_shared<Index>();
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = TextOf(i);
        if (!MayBeSection(line))
            continue;
        const Section s = lines[i].opaque ? OpaqueSection(line) : ParseSection(line);
        if (!s.isSection)
            continue;
        built->sectionLines.push_back(static_cast<int>(i));
        if (s.matchable)
            built->keySections.push_back({KeyHash(s.hive, s.path), static_cast<int>(i)});
    }
    // By name, and in file order within a name: a query takes its key's range.
    std::sort(built->keySections.begin(), built->keySections.end(),
              [](const Index::KeySection& a, const Index::KeySection& b) {
                  return a.hash != b.hash ? a.hash < b.hash : a.line < b.line;
              });
    index = std::move(built);
}

void RegDocument::DropIndex()
{
    index.reset();
}

// The section lines of `key`, in file order. Lines whose name only shares
// the hash are left out by reading them again.
std::vector<int> RegDocument::IndexedSections(const KeyName& key) const
{
    // Needs a built index, which Find checks before calling. Reparsing each candidate weeds out
    // paths that merely share a hash.
    const uint64_t hash = KeyHash(key.hive, key.path);
    const auto first = std::lower_bound(index->keySections.begin(), index->keySections.end(), hash,
                                        [](const Index::KeySection& a, uint64_t h) { return a.hash < h; });
    std::vector<int> found;
    for (auto it = first; it != index->keySections.end() && it->hash == hash; ++it) {
        const Section s = ParseSection(TextOf(it->line));
        if (s.hive == key.hive && EqualsNoCase(s.path, key.path))
            found.push_back(it->line);
    }
    return found;
}

RegDocument::Found RegDocument::Find(const KeyName& key, const std::string& name) const
{
    Found f;
    std::string lineName;
    const auto collect = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            // Opaque lines are never matched, so they are never rewritten or removed.
            if (lines[i].opaque)
                continue;
            std::string_view data;
            if (SplitNamedValue(TextOf(i), lineName, data) && EqualsNoCase(lineName, name)) {
                f.all.push_back(i);
                f.last = i;
            }
        }
    };
    if (index) {
        // The key's sections alone, each up to the next line that opens one.
        const std::vector<int>& sectionLines = index->sectionLines;
        // Sections come in file order, so f.last ends up as the last matching line in the file,
        // and section and sectionEnd describe the key's last section.
        for (const int section : IndexedSections(key)) {
            const auto next = std::upper_bound(sectionLines.begin(), sectionLines.end(), section);
            f.section = section;
            f.sectionEnd = next == sectionLines.end() ? static_cast<int>(lines.size()) : *next;
            collect(section + 1, f.sectionEnd);
        }
        return f;
    }
    bool inKey = false;
    int from = 0;
    // The walk starts after the header; each section line closes the range of the one before it.
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = TextOf(i);
        const Section s = lines[i].opaque ? OpaqueSection(line) : ParseSection(line);
        if (!s.isSection)
            continue;
        if (inKey) {
            f.sectionEnd = static_cast<int>(i);
            collect(from, f.sectionEnd);
        }
        inKey = s.matchable && s.hive == key.hive && EqualsNoCase(s.path, key.path);
        if (inKey) {
            f.section = static_cast<int>(i);
            from = f.section + 1;
        }
    }
    if (inKey) {
        f.sectionEnd = static_cast<int>(lines.size());
        collect(from, f.sectionEnd);
    }
    return f;
}

bool RegDocument::HasKey(const KeyName& key) const
{
    if (!understood)
        return false;
    // A key counts as present as soon as any of its section lines is found, even one holding no
    // values.
    return Find(key, std::string()).section >= 0;
}

bool RegDocument::ValueData(const KeyName& key, const std::string& name, std::string_view& data) const
{
    if (!understood)
        return false;
    // When a name appears more than once, the last line naming it is the one read.
    const int last = Find(key, name).last;
    if (last < 0)
        return false;
    std::string lineName;
    SplitNamedValue(TextOf(last), lineName, data);
    return true;
}

bool RegDocument::HasValue(const KeyName& key, const std::string& name) const
{
    std::string_view data;
    // Data of "-" marks a deletion line, so such a value counts as absent.
    return ValueData(key, name, data) && Trim(data) != "-";
}

bool RegDocument::QueryDword(const KeyName& key, const std::string& name, int32_t& value) const
{
    std::string_view data;
    if (!ValueData(key, name, data))
        return false;
    const Data d = ParseData(data);
    if (d.type != Type::Dword)
        return false;
    // The bits are kept as they are: dword:ffffffff reads as -1.
    value = static_cast<int32_t>(d.dword);
    return true;
}

bool RegDocument::QueryText(const KeyName& key, const std::string& name, std::string& value) const
{
    std::string_view data;
    if (!ValueData(key, name, data))
        return false;
    Data d = ParseData(data);
    if (d.type == Type::Text) {
        value = std::move(d.text);
        return true;
    }
    if (d.type == Type::ExpandText) {
        // References are expanded on each read against the current environment, and unset names
        // stay as written.
        value = ExpandReferences(d.text);
        return true;
    }
    return false;
}

int RegDocument::InsertionPoint(int section, int sectionEnd) const
{
    // After the section's last value (or unknown) line, so that blank lines and
    // comments ahead of the next section stay where they are.
    int pos = section + 1;
    // Example: section at 10, values at 11 and 12, a blank at 13, a comment at 14, the next
    // section at 15: pos is 13.
    for (int i = section + 1; i < sectionEnd; ++i)
        if (!IsBlank(TextOf(i)) && !IsComment(TextOf(i)))
            pos = i + 1;
    // Never right after a hex line that asks for a continuation: the new line
    // would be read back as part of it.
    while (pos - 1 > section && Continues(TextOf(pos - 1)))
        --pos;
    return pos;
}

void RegDocument::AppendSection(const KeyName& key)
{
    // An empty but understood document gets a header and a blank line first.
    if (lines.empty()) {
        lines.push_back(NewLine(kHeader, newline));
        lines.push_back(NewLine(std::string_view(), newline));
    } else {
        // The last line gets a break so that the new section line does not join it.
        if (lines.back().ending == Ending::None)
            lines.back().ending = newline;
        if (!IsBlank(TextOf(lines.back())))
            lines.push_back(NewLine(std::string_view(), newline));
    }
    lines.push_back(NewLine(SectionLine(key), newline));
}

bool RegDocument::SetData(const KeyName& key, const std::string& name, const std::string& data, bool createKey)
{
    // The name and the key path must each fit on one value line and one section line.
    if (!understood || !IsStorable(name) || !IsStorable(key.path))
        return false;
    const Found f = Find(key, name);
    if (f.last >= 0) {
        std::string fileName;
        std::string_view oldData;
        SplitNamedValue(TextOf(f.last), fileName, oldData);
        // A single line that already holds the same Dword or Text value is left alone, and the
        // result is false.
        if (f.all.size() == 1 && SameValue(ParseData(oldData), ParseData(data)))
            return false;
        // The file's spelling of the name.
        lines[f.last] = NewLine(ValueLine(fileName, data), lines[f.last].ending);
        // Erasing from the back keeps the smaller indices valid; f.last is the largest, so the
        // rewritten line survives.
        for (auto it = f.all.rbegin(); it != f.all.rend(); ++it)
            if (*it != f.last)
                lines.erase(lines.begin() + *it);
        return true;
    }
    // With no section for the key, a new one is added at the end of the file, but only when
    // createKey allows it.
    if (f.section < 0) {
        if (!createKey)
            return false;
        AppendSection(key);
        lines.push_back(NewLine(ValueLine(name, data), newline));
        return true;
    }
    const int pos = InsertionPoint(f.section, f.sectionEnd);
    // When inserting after a last line without a break, that line gets one so the two lines do not
    // run together.
    if (pos == static_cast<int>(lines.size()) && lines.back().ending == Ending::None)
        lines.back().ending = newline;
    lines.insert(lines.begin() + pos, NewLine(ValueLine(name, data), newline));
    return true;
}

bool RegDocument::SetDword(const KeyName& key, const std::string& name, int32_t value, bool createKey)
{
    if (!SetData(key, name, DwordData(value), createKey))
        return false;
    // Line numbers have shifted, so later lookups take the full walk.
    DropIndex();
    return true;
}

bool RegDocument::SetText(const KeyName& key, const std::string& name, const std::string& value, bool createKey)
{
    if (!IsStorable(value) || !SetData(key, name, TextData(value), createKey))
        return false;
    DropIndex();
    return true;
}

bool RegDocument::Delete(const KeyName& key, const std::string& name)
{
    if (!understood)
        return false;
    const Found f = Find(key, name);
    // Removes every line naming the value in all of the key's sections; the section lines
    // themselves stay.
    if (f.all.empty())
        return false;
    for (auto it = f.all.rbegin(); it != f.all.rend(); ++it)
        lines.erase(lines.begin() + *it);
    DropIndex();
    return true;
}

std::string RegDocument::Serialize() const
{
    if (!understood)
        return std::string();
    std::string out;
    // Reserves two bytes per line for the widest ending.
    size_t size = utf8Bom ? kUtf8Bom.size() : 0;
    for (const Line& line : lines)
        size += line.length + 2;
    out.reserve(size);
    if (utf8Bom)
        out += kUtf8Bom;
    for (const Line& line : lines) {
        out += TextOf(line);
        out += EndingText(static_cast<uint8_t>(line.ending));
    }
    return out;
}

// These helpers are exposed so that other code compares names and formats lines by the document's
// own rules.
bool SameName(std::string_view a, std::string_view b)
{
    return EqualsNoCase(a, b);
}

std::string FormatDwordLine(const std::string& name, int32_t value)
{
    return ValueLine(name, DwordData(value));
}

std::string FormatTextLine(const std::string& name, const std::string& value)
{
    return ValueLine(name, TextData(value));
}

} // namespace velmora::reg
