// Reading and writing the component registry's text format (see registry_file.h).
#include "registry_file.h"

#include <algorithm>

#include "qv/hex.h"

namespace qvcom::registry {

namespace {

// Bytes below 0x20 and DEL; bytes from 0x80 up are not control characters, so UTF-8 text passes
// through unchanged.
bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

void appendQuoted(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Other control bytes become \xHH with two upper-case digits, byte 0x1B for example as
            // \x1B, so a written line holds no raw control byte.
            if (isControl(c)) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// Reads a quoted string at line[pos] (which must be '"'); pos ends after the
// closing quote. Returns an error message or an empty string.
std::string readQuoted(std::string_view line, std::size_t& pos, std::string& out)
{
    // Appends to out without clearing it first; on an error, pos is left wherever reading stopped.
    if (pos >= line.size() || line[pos] != '"')
        return "expected a quoted string";
    ++pos;
    while (pos < line.size()) {
        const char c = line[pos++];
        if (c == '"')
            return {};
        // Raw tabs and other control bytes are refused inside quotes; they have to be escaped.
        if (isControl(static_cast<unsigned char>(c)))
            return "control character in a quoted string";
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the line's last byte leaves the loop and is reported as an unterminated
        // string.
        if (pos >= line.size())
            break;
        const char e = line[pos++];
        switch (e) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            const int high = pos < line.size() ? qv::hexDigitValue(line[pos]) : -1;
            const int low = pos + 1 < line.size() ? qv::hexDigitValue(line[pos + 1]) : -1;
            // Exactly two hex digits are needed; "\x7F" gives 7 << 4 | 15 = 127. The escape 00 is
            // refused.
            if (high < 0 || low < 0 || (high == 0 && low == 0))
                return "bad \\x escape (two hexadecimal digits, not 00)";
            out += static_cast<char>(high << 4 | low);
            pos += 2;
            break;
        }
        default: return std::string("unknown escape \\") + e;
        }
    }
    return "unterminated quoted string";
}

// path holds the current key's full path and is shared down the recursion: each child appends its
// name, after a backslash below the top level, and resize restores it. So "CLSID" with child "X"
// writes "[CLSID]" and then "[CLSID\X]"; the depth is bounded by kMaxKeyDepth.
void serializeKey(const Key& key, std::string& path, std::string& out)
{
    const std::size_t pathLength = path.size();
    for (const auto& [folded, child] : key.subkeys) {
        if (pathLength > 0)
            path += '\\';
        path += child->name;
        // Every key gets its own line even without values, so empty keys survive a write and
        // re-read.
        out += '[';
        out += path;
        out += "]\n";
        // The map is ordered by folded name, and the default value's folded name is empty, so it
        // comes first.
        for (const auto& [foldedName, value] : child->values) {
            if (value.first.empty())
                out += '@';
            else
                appendQuoted(out, value.first);
            out += '=';
            appendQuoted(out, value.second);
            out += '\n';
        }
        serializeKey(*child, path, out);
        path.resize(pathLength);
    }
}

}  // namespace

// Only ASCII A to Z change; other bytes, UTF-8 sequences included, stay as they are.
std::string foldName(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void setValue(Key& key, std::string_view name, std::string data)
{
    // try_emplace leaves an existing entry alone, so setting "Foo" and then "FOO" keeps the
    // spelling "Foo" while the data becomes the second one.
    auto [it, added] = key.values.try_emplace(foldName(name), std::string(name), std::string());
    it->second.second = std::move(data);
}

std::optional<std::vector<std::string>> splitKeyPath(std::string_view path)
{
    // N backslashes make N + 1 names, so at most kMaxKeyDepth - 1 backslashes pass, which is 512
    // names.
    if (static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\')) >= kMaxKeyDepth)
        return std::nullopt;
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        // find gives npos for the last name, and min turns that into the path's end.
        const std::size_t end = std::min(path.find('\\', start), path.size());
        const std::string_view name = path.substr(start, end - start);
        // An empty path, or a leading, trailing or doubled backslash, makes an empty name here.
        if (name.empty())
            return std::nullopt;
        for (const char c : name)
            if (isControl(static_cast<unsigned char>(c)))
                return std::nullopt;
        names.emplace_back(name);
        if (end == path.size())
            return names;
        start = end + 1;
    }
}

// Each name is folded before lookup; an empty path returns the root.
const Key* Tree::find(const std::vector<std::string>& path) const
{
    const Key* key = &root_;
    for (const std::string& name : path) {
        const auto it = key->subkeys.find(foldName(name));
        if (it == key->subkeys.end())
            return nullptr;
        key = it->second.get();
    }
    return key;
}

Key& Tree::create(const std::vector<std::string>& path)
{
    Key* key = &root_;
    for (const std::string& name : path) {
        // operator[] inserts an empty slot for a new name, and only then is a Key made with this
        // spelling, so existing keys keep theirs.
        auto& slot = key->subkeys[foldName(name)];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = name;
        }
        key = slot.get();
    }
    return *key;
}

void Tree::remove(const std::vector<std::string>& path)
{
    if (path.empty())
        return;
    Key* parent = find({path.begin(), path.end() - 1});
    if (parent)
        parent->subkeys.erase(foldName(path.back()));
}

// Adds to tree rather than replacing it; on an error, the keys and values of earlier lines remain
// in tree.
std::optional<ParseError> parse(std::string_view text, Tree& tree)
{
    Key* current = nullptr;
    int lineNumber = 0;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        ++lineNumber;
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        // A CR before the LF is dropped, so CRLF files parse as well.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto fail = [&](std::string message) { return ParseError{lineNumber, std::move(message)}; };

        // Lines of only spaces and tabs are blank. '#' marks a comment only as the first byte, and
        // a key or value after leading blanks is an error.
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // "[]" fails the length check; the path is everything between the first and the last
            // byte.
            if (line.back() != ']' || line.size() < 3)
                return fail("a key line must be [path]");
            const auto path = splitKeyPath(line.substr(1, line.size() - 2));
            if (!path)
                return fail("bad key path (empty name, control character or deeper than " +
                            std::to_string(kMaxKeyDepth) + " levels)");
            // A repeated key line selects the same key again, so its values merge, and a later
            // value of the same folded name replaces the earlier data.
            current = &tree.create(*path);
            continue;
        }
        if (line.front() != '@' && line.front() != '"')
            return fail("expected [key], @=\"data\" or \"name\"=\"data\"");
        if (!current)
            return fail("value before the first key line");
        std::size_t pos = 0;
        std::string name;
        if (line.front() == '@') {
            pos = 1;
        } else {
            std::string error = readQuoted(line, pos, name);
            if (!error.empty())
                return fail(error);
            if (name.empty())
                return fail("empty value name (the default value is written @)");
        }
        // No spaces are allowed around '=', and nothing may follow the closing quote of the data.
        if (pos >= line.size() || line[pos] != '=')
            return fail("expected '=' after the value name");
        ++pos;
        std::string data;
        std::string error = readQuoted(line, pos, data);
        if (!error.empty())
            return fail(error);
        if (pos != line.size())
            return fail("unexpected text after the value");
        setValue(*current, name, std::move(data));
    }
    return std::nullopt;
}

// tree is taken non-const because Tree offers root() only on a non-const object.
std::string serialize(Tree& tree)
{
    std::string out =
        "# Component registry of the qvcom automation runtime. Written by the runtime\n"
        "# under a lock; one [key] line per key, then its values as @=\"data\" or \"name\"=\"data\".\n";
    std::string path;
    serializeKey(tree.root(), path, out);
    return out;
}

}  // namespace qvcom::registry
