// The component registry's text format and its in-memory tree.
//
// The file is UTF-8, one item a line, LF line ends:
//
//   # comment                  (ignored; blank lines too)
//   [CLSID\{...}\InprocServer32]
//   @="/usr/lib/libqvImage.so"
//   "ThreadingModel"="Apartment"
//
// A key line gives the full path of a key between '[' and the last ']' of the
// line: names separated by backslashes, none empty, no control characters, at
// most kMaxKeyDepth of them.
// The key lines that follow it until the next key line are its values: '@' is
// the default value, otherwise a quoted name; then '=' and the quoted data. In
// quoted text, \\ is a backslash, \" a quote, \n \r \t the control characters
// and \xHH any other byte; every other byte stands for itself, so data may hold
// any character. A key line makes the key and its parents exist.
//
// Names of keys and values match without regard to ASCII case; the stored
// spelling is the first one written. Writing puts keys in sorted order, each
// with its values sorted by name, the default value first.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace qvcom::registry {

// The deepest key path, in names; it bounds the recursion over the tree.
constexpr std::size_t kMaxKeyDepth = 512;

// A name folded for matching (ASCII letters to lower case).
std::string foldName(std::string_view name);

struct Key {
    std::string name;
    // Folded value name -> (spelling, data); the default value has the empty name.
    std::map<std::string, std::pair<std::string, std::string>> values;
    std::map<std::string, std::unique_ptr<Key>> subkeys;  // by folded name
};

// Sets a value, keeping the name's first spelling; an empty name is the default value.
void setValue(Key& key, std::string_view name, std::string data);

// Splits a key path at backslashes; nullopt when a name is empty or holds a
// control character, or when there are more than kMaxKeyDepth names.
std::optional<std::vector<std::string>> splitKeyPath(std::string_view path);

class Tree {
public:
    Key& root() { return root_; }
    const Key* find(const std::vector<std::string>& path) const;
    Key* find(const std::vector<std::string>& path)
    {
        return const_cast<Key*>(std::as_const(*this).find(path));
    }
    Key& create(const std::vector<std::string>& path);
    // Removes one key; its parent must exist.
    void remove(const std::vector<std::string>& path);

private:
    Key root_;
};

struct ParseError {
    int line;
    std::string message;
};

// Parses the file's text into tree; on failure gives the first bad line.
std::optional<ParseError> parse(std::string_view text, Tree& tree);
std::string serialize(Tree& tree);

}  // namespace qvcom::registry
