// Request and its collections: the query string, the form and the server variables.
#include "page_objects.h"

#include <algorithm>
#include <cctype>

#include "qv/hex.h"

namespace pagehost {

namespace {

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
constexpr MemberName kCollectionMembers[] = {{"Item", kItem}, {"Count", kCount}, {"Key", kKey}};

enum RequestMember : DISPID {
    kRequestItem = DISPID_VALUE,
    kQueryString = 1,
    kForm,
    kServerVariables,
};
constexpr MemberName kRequestMembers[] = {
    {"Item", kRequestItem},
    {"QueryString", kQueryString},
    {"Form", kForm},
    {"ServerVariables", kServerVariables},
};

void setOptionalResult(VARIANT* result, const std::optional<std::string>& value)
{
    if (value)
        setBstrResult(result, *value);
}

// Distinct names in their first order.
std::vector<std::string> distinctNames(const NameValueList& items)
{
    std::vector<std::string> names;
    for (const auto& item : items)
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& n) { return sameTextIgnoringCase(n, item.first); }))
            names.push_back(item.first);
    return names;
}
}  // namespace

NameValueList parseUrlEncoded(std::string_view text)
{
    NameValueList items;
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (pair.empty())
            continue;
        const std::size_t eq = pair.find('=');
        items.emplace_back(urlDecode(pair.substr(0, eq)),
                           eq == std::string_view::npos ? std::string()
                                                        : urlDecode(pair.substr(eq + 1)));
    }
    return items;
}

RequestCollection::RequestCollection(const char* name, NameValueList items, std::string raw)
    : name_(name), items_(std::move(items)), raw_(std::move(raw))
{
}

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

void RequestCollection::item(const DispArgs& args, VARIANT* result) const
{
    args.expect(0, 1);
    if (args.count() == 0) {
        setBstrResult(result, raw_);
    } else if (args.at(0).vt == VT_I4 || args.at(0).vt == VT_I2 || args.at(0).vt == VT_R8) {
        const std::vector<std::string> names = distinctNames(items_);
        const std::int32_t index = args.integer(0);
        if (index < 1 || static_cast<std::size_t>(index) > names.size())
            throw InvokeError(DISP_E_BADINDEX, "Index out of range");
        setOptionalResult(result, find(names[static_cast<std::size_t>(index - 1)]));
    } else {
        setOptionalResult(result, find(args.string(0)));
    }
}

std::span<const MemberName> RequestCollection::members() const
{
    return kCollectionMembers;
}

HRESULT RequestCollection::invokeMember(DISPID member, WORD flags, const DispArgs& args,
                                        VARIANT* result)
{
    if (isPut(flags))
        throw InvokeError(DISP_E_MEMBERNOTFOUND, "The request cannot be changed");
    switch (member) {
    case kDefault:
        item(args, result);
        return S_OK;
    case kItem:
        args.expect(1, 1);
        item(args, result);
        return S_OK;
    case kCount:
        args.expect(0, 0);
        if (result) {
            result->vt = VT_I4;
            result->lVal = static_cast<LONG>(distinctNames(items_).size());
        }
        return S_OK;
    case kKey: {
        args.expect(1, 1);
        const std::vector<std::string> names = distinctNames(items_);
        const std::int32_t index = args.integer(0);
        if (index < 1 || static_cast<std::size_t>(index) > names.size())
            throw InvokeError(DISP_E_BADINDEX, "Index out of range");
        setBstrResult(result, names[static_cast<std::size_t>(index - 1)]);
        return S_OK;
    }
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

Request::Request(std::string queryString, std::string form, NameValueList serverVariables)
{
    NameValueList query = parseUrlEncoded(queryString);
    NameValueList fields = parseUrlEncoded(form);
    queryString_ = qvcom::ComPtr<RequestCollection>::adopt(
        new RequestCollection("Request.QueryString", std::move(query), std::move(queryString)));
    form_ = qvcom::ComPtr<RequestCollection>::adopt(
        new RequestCollection("Request.Form", std::move(fields), std::move(form)));
    serverVariables_ = qvcom::ComPtr<RequestCollection>::adopt(new RequestCollection(
        "Request.ServerVariables", std::move(serverVariables), std::string()));
}

std::span<const MemberName> Request::members() const
{
    return kRequestMembers;
}

HRESULT Request::invokeMember(DISPID member, WORD flags, const DispArgs& args, VARIANT* result)
{
    if (isPut(flags))
        throw InvokeError(DISP_E_MEMBERNOTFOUND, "The request cannot be changed");
    RequestCollection* collection = nullptr;
    switch (member) {
    case kRequestItem: {
        // Request("name"): the query string first, then the form, then the server variables.
        args.expect(1, 1);
        const std::string name = args.string(0);
        for (RequestCollection* c : {queryString_.get(), form_.get(), serverVariables_.get()})
            if (const auto value = c->find(name)) {
                setBstrResult(result, *value);
                break;
            }
        return S_OK;
    }
    case kQueryString: collection = queryString_.get(); break;
    case kForm: collection = form_.get(); break;
    case kServerVariables: collection = serverVariables_.get(); break;
    default: return DISP_E_MEMBERNOTFOUND;
    }
    if (args.count() == 0) {
        if (result) {
            collection->AddRef();
            result->vt = VT_DISPATCH;
            result->pdispVal = collection;
        }
        return S_OK;
    }
    // Request.QueryString("a") reads the item straight away.
    collection->item(args, result);
    return S_OK;
}

}  // namespace pagehost
