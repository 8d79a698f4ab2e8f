// The dictionary object and its enumerator (For Each gives the keys).
#include "vbscript/dictionary.h"

#include <vector>

#include "vbscript/arrays.h"
#include "vbscript/enum_variant.h"
#include "vbscript/operators.h"

namespace vbscript {

namespace {


// Walks a copy of the keys taken when the enumeration starts.
class KeyEnumerator final : public IEnumVARIANT {
public:
    explicit KeyEnumerator(std::vector<Value> keys) : keys_(std::move(keys)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!(riid == IID_IUnknown) && !(riid == kIidEnumVariant))
            return E_NOINTERFACE;
        *ppv = static_cast<IEnumVARIANT*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override
    {
        ULONG n = 0;
        try {
            for (; n < count && next_ < keys_.size(); ++n, ++next_) {
                Value copy = keys_[next_];
                items[n] = copy.raw();
                copy.raw().vt = VT_EMPTY;
            }
        } catch (const RuntimeError&) {
            return E_OUTOFMEMORY;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        next_ = std::min(keys_.size(), next_ + count);
        return next_ < keys_.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        next_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** out) override
    {
        if (!out)
            return E_POINTER;
        auto* copy = new KeyEnumerator(keys_);
        copy->next_ = next_;
        *out = copy;
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{1};
    std::vector<Value> keys_;
    std::size_t next_ = 0;
};

enum : DISPID {
    kItem = DISPID_VALUE, kAdd = 1, kCount, kExists, kItems, kKey, kKeys, kRemove, kRemoveAll,
    kCompareMode, kNewEnum = -4,
};

const MemberEntry kMembers[] = {
    {u"Item", kItem},   {u"Add", kAdd},         {u"Count", kCount},
    {u"Exists", kExists}, {u"Items", kItems},   {u"Key", kKey},
    {u"Keys", kKeys},   {u"Remove", kRemove},   {u"RemoveAll", kRemoveAll},
    {u"CompareMode", kCompareMode}, {u"_NewEnum", kNewEnum},
};

class Dictionary final : public DispatchObject {
public:
    std::string typeName() const override { return "Dictionary"; }
    std::size_t bytesHeld(std::unordered_set<const void*>& seen) const override
    {
        std::size_t bytes = 0;
        for (const auto& [key, value] : entries_)
            bytes += vbscript::bytesHeld(key.raw(), seen) + vbscript::bytesHeld(value.raw(), seen);
        return bytes;
    }

protected:
    const char* objectName() const override { return "Scripting.Dictionary"; }
    std::span<const MemberEntry> members() const override { return kMembers; }

    Value call(DISPID member, WORD flags, const CallArguments& args) override
    {
        const bool put = isPutAccess(flags);
        switch (member) {
        case kItem: {
            args.expect(1, 1);
            const Value key = keyOf(args.value(0));
            const std::size_t at = find(key);
            if (put) {
                if (at == npos)
                    entries_.push_back({key, args.putValue()});
                else
                    entries_[at].second = args.putValue();
                return Value();
            }
            if (at == npos) {
                // Reading a missing key adds it, empty, as the dictionary always has.
                entries_.push_back({key, Value()});
                return Value();
            }
            return entries_[at].second;
        }
        case kAdd: {
            args.expect(2, 2);
            const Value key = keyOf(args.value(0));
            if (find(key) != npos)
                throw RuntimeError(457);
            entries_.push_back({key, args.value(1)});
            return Value();
        }
        case kCount:
            return Value::longInt(static_cast<std::int32_t>(entries_.size()));
        case kExists:
            args.expect(1, 1);
            return Value::boolean(find(keyOf(args.value(0))) != npos);
        case kItems:
        case kKeys: {
            std::vector<Value> items;
            for (const auto& [key, value] : entries_)
                items.push_back(member == kKeys ? key : value);
            return makeArray(std::move(items));
        }
        case kKey: {
            args.expect(1, 1);
            if (!put)
                throw RuntimeError(kNoSuchMember);
            const std::size_t at = find(keyOf(args.value(0)));
            if (at == npos)
                throw RuntimeError(32811, "Scripting.Dictionary", "Element not found");
            entries_[at].first = keyOf(args.putValue());
            return Value();
        }
        case kRemove: {
            args.expect(1, 1);
            const std::size_t at = find(keyOf(args.value(0)));
            if (at == npos)
                throw RuntimeError(32811, "Scripting.Dictionary", "Element not found");
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
            return Value();
        }
        case kRemoveAll:
            entries_.clear();
            return Value();
        case kCompareMode:
            if (put) {
                if (!entries_.empty())
                    throw RuntimeError(kInvalidCall);
                textCompare_ = toLong(args.putValue()) == 1;
                return Value();
            }
            return Value::longInt(textCompare_ ? 1 : 0);
        case kNewEnum: {
            std::vector<Value> keys;
            for (const auto& entry : entries_)
                keys.push_back(entry.first);
            Value result;
            result.raw().vt = VT_UNKNOWN;
            result.raw().punkVal = new KeyEnumerator(std::move(keys));
            return result;
        }
        default:
            throw RuntimeError(kNoSuchMember);
        }
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    static Value keyOf(const Value& key)
    {
        if (key.isArray())
            throw RuntimeError(kTypeMismatch);
        return key;
    }

    bool sameKey(const Value& a, const Value& b) const
    {
        if (a.isObject() || b.isObject())
            return a.isObject() && b.isObject() && a.raw().punkVal == b.raw().punkVal;
        if (a.isString() && b.isString())
            return compareText(a.stringView(), b.stringView(), textCompare_) == 0;
        if (a.isString() != b.isString())
            return false;  // 1 and "1" are different keys
        if (a.isNull() || b.isNull())
            return a.isNull() && b.isNull();
        return toDouble(a) == toDouble(b);
    }

    std::size_t find(const Value& key) const
    {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (sameKey(entries_[i].first, key))
                return i;
        return npos;
    }

    std::vector<std::pair<Value, Value>> entries_;
    bool textCompare_ = false;
};

}  // namespace

IDispatch* newDictionary()
{
    return new Dictionary;
}

}  // namespace vbscript
