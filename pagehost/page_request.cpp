// Request and its collections: the query string, the form and the server variables.
#include "page_objects.h"

#include <algorithm>
#include <cctype>

#include "qv/hex.h"

namespace pagehost {

namespace {

// Decodes a component after the text has been split at '&' and '=', so "%26" and "%3D" stay data.
// A '%' not followed by two hex digits is kept literally: "a%2" and "%zz" come out unchanged, and
// "x%41+y" gives "xA y".
std::string urlDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && qv::hexDigitValue(text[i + 1]) >= 0 &&
                   qv::hexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(qv::hexDigitValue(text[i + 1]) * 16 + qv::hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The default member reads the whole raw text without an argument and an item
// with one; Item always needs its argument.
enum CollectionMember : DISPID { kDefault = DISPID_VALUE, kCount = 1, kKey = 2, kItem = 3 };

// Request's default member is Request("name"); the three collections are properties numbered from
// 1.
enum RequestMember : DISPID {
    kRequestItem = DISPID_VALUE,
    kQueryString = 1,
    kForm,
    kServerVariables,
};

// An absent value leaves result untouched, as the caller passed it in.
void setOptionalResult(VARIANT* result, const std::optional<std::string>& value)
{
    if (value)
        qvcom::setBstrResult(result, *value);
}

// Distinct names in their first order.
std::vector<std::string> distinctNames(const NameValueList& items)
{
    // The check is quadratic in the number of items. The first spelling of each name is kept:
    // ("A","1"), ("a","2"), ("b","3") gives "A", "b".
    std::vector<std::string> names;
    for (const auto& item : items)
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& n) { return sameTextIgnoringCase(n, item.first); }))
            names.push_back(item.first);
    return names;
}
}  // namespace

bool sameTextIgnoringCase(std::string_view a, std::string_view b)
{
    // Lengths are compared first. Bytes are cast to unsigned char because tolower on a negative
    // char value is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "a=1&&b&c=x%20y" gives ("a","1"), ("b",""), ("c","x y"). Empty pairs are skipped, a name without
// '=' gets an empty value, and repeated names stay as separate pairs in order.
NameValueList parseUrlEncoded(std::string_view text)
{
    NameValueList items;
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        // The text after the '&' is what remains to be parsed; with no '&' left, the loop ends
        // after this pair.
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (pair.empty())
            continue;
        const std::size_t eq = pair.find('=');
        items.emplace_back(urlDecode(pair.substr(0, eq)),
                           eq == std::string_view::npos ? std::string() : urlDecode(pair.substr(eq + 1)));
    }
    return items;
}

RequestCollection::RequestCollection(const char* name, NameValueList items, std::string raw)
    : name_(name),
      items_(std::move(items)),
      raw_(std::move(raw))
{
}

// Every case-insensitive match is gathered in order: with a=1 and A=2, find("a") gives "1, 2".
// nullopt comes only when nothing matches, so an item with an empty value yields "".
std::optional<std::string> RequestCollection::find(std::string_view name) const
{
    std::optional<std::string> value;
    for (const auto& item : items_) {
        if (!sameTextIgnoringCase(item.first, name))
            continue;
        if (value)
            *value += ", " + item.second;
        else
            value = item.second;
    }
    return value;
}

void RequestCollection::item(const qvcom::Arguments& args, VARIANT* result) const
{
    // Without an argument, the result is the raw text as received (the query string or form body);
    // ServerVariables keeps none and gives "".
    if (args.count() == 0) {
        qvcom::setBstrResult(result, raw_);
    } else if (args.at(0).vt == VT_I4 || args.at(0).vt == VT_I2 || args.at(0).vt == VT_R8) {
        const std::vector<std::string> names = distinctNames(items_);
        const std::int32_t index = args.integer(0);
        if (index < 1 || static_cast<std::size_t>(index) > names.size())
            throw AutomationError(DISP_E_BADINDEX, "Index out of range");
        setOptionalResult(result, find(names[static_cast<std::size_t>(index - 1)]));
    } else {
        setOptionalResult(result, find(args.string(0)));
    }
}

// Distinct names are counted, not pairs, so Count matches the indexes that Key and Item accept.
void RequestCollection::count(const qvcom::Arguments&, VARIANT* result) const
{
    result->vt = VT_I4;
    result->lVal = static_cast<LONG>(distinctNames(items_).size());
}

void RequestCollection::key(const qvcom::Arguments& args, VARIANT* result) const
{
    // Key(i) gives the first spelling of the i-th distinct name; 0 or past Count fails with
    // DISP_E_BADINDEX.
    const std::vector<std::string> names = distinctNames(items_);
    const std::int32_t index = args.integer(0);
    if (index < 1 || static_cast<std::size_t>(index) > names.size())
        throw AutomationError(DISP_E_BADINDEX, "Index out of range");
    qvcom::setBstrResult(result, names[static_cast<std::size_t>(index - 1)]);
}

const qvcom::DispatchTable& RequestCollection::dispatchTable() const
{
    using qvcom::member;
    // The default member takes zero or one argument; Item, Count and Key take exactly the counts
    // listed.
    static const qvcom::DispatchTable table(
        "Request collection", {
                                  member(kDefault, QV_PROPGET, nullptr, 0, 1, &RequestCollection::item),
                                  member(kItem, QV_PROPGET, "Item", 1, 1, &RequestCollection::item),
                                  member(kCount, QV_PROPGET, "Count", 0, 0, &RequestCollection::count),
                                  member(kKey, QV_PROPGET, "Key", 1, 1, &RequestCollection::key),
                              });
    return table;
}

Request::Request(std::string queryString, std::string form, NameValueList serverVariables)
{
    // Both texts are parsed before they are moved into their collections as raw text; reversing
    // the order would parse moved-from strings.
    NameValueList query = parseUrlEncoded(queryString);
    NameValueList fields = parseUrlEncoded(form);
    queryString_ = qvcom::ComPtr<RequestCollection>::adopt(
        new RequestCollection("Request.QueryString", std::move(query), std::move(queryString)));
    form_ = qvcom::ComPtr<RequestCollection>::adopt(
        new RequestCollection("Request.Form", std::move(fields), std::move(form)));
    serverVariables_ = qvcom::ComPtr<RequestCollection>::adopt(
        new RequestCollection("Request.ServerVariables", std::move(serverVariables), std::string()));
}

void Request::item(const qvcom::Arguments& args, VARIANT* result)
{
    const std::string name = args.string(0);
    // The first collection holding the name wins, even when a later one holds it too; when none
    // does, result is left untouched.
    for (RequestCollection* c : {queryString_.get(), form_.get(), serverVariables_.get()})
        if (const auto value = c->find(name)) {
            qvcom::setBstrResult(result, *value);
            break;
        }
}

void Request::collection(RequestCollection& collection, const qvcom::Arguments& args, VARIANT* result)
{
    // Without an argument, the collection itself is returned with an added reference, which the
    // result's owner releases.
    if (args.count() == 0) {
        collection.AddRef();
        result->vt = VT_DISPATCH;
        result->pdispVal = &collection;
        return;
    }
    // Request.QueryString("a") reads the item straight away.
    collection.item(args, result);
}

const qvcom::DispatchTable& Request::dispatchTable() const
{
    using qvcom::Arguments;
    using qvcom::member;
    static const qvcom::DispatchTable table(
        "Request object", {
                              member(kRequestItem, QV_PROPGET, "Item", 1, 1, &Request::item),
                              member(
                                  kQueryString, QV_PROPGET, "QueryString", 0, 1,
                                  +[](Request& r, const Arguments& args, VARIANT* result) {
                                      collection(*r.queryString_.get(), args, result);
                                  }),
                              member(
                                  kForm, QV_PROPGET, "Form", 0, 1,
                                  +[](Request& r, const Arguments& args, VARIANT* result) {
                                      collection(*r.form_.get(), args, result);
                                  }),
                              member(
                                  kServerVariables, QV_PROPGET, "ServerVariables", 0, 1,
                                  +[](Request& r, const Arguments& args, VARIANT* result) {
                                      collection(*r.serverVariables_.get(), args, result);
                                  }),
                          });
    return table;
}

}  // namespace pagehost
