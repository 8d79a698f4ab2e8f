// The dictionary object and its enumerator (For Each gives the keys).
#include "vbscript/dictionary.h"

#include <vector>

#include "vbscript/arrays.h"
#include "vbscript/enum_variant.h"
#include "vbscript/operators.h"

namespace vbscript {

namespace {

// Walks a copy of the keys taken when the enumeration starts.
class KeyEnumerator final : public qvcom::Object<qvcom::Implements<IEnumVARIANT, kIidEnumVariant>> {
public:
    explicit KeyEnumerator(std::vector<Value> keys) : keys_(std::move(keys)) {}

    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override
    {
        ULONG n = 0;
        try {
            // Each key is copied and its VARIANT handed to the caller's slot; the copy is then
            // marked empty, so only the slot holds the contents. Only the keys present when the
            // enumeration started are given, so changes to the dictionary during For Each are not
            // seen.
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
        // S_FALSE means fewer than count keys were left. For example, asking for 3 with 2 left
        // fetches 2.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        // The position is clamped to the end, so skipping past the last key leaves the enumerator
        // exhausted.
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
        // The clone holds its own copy of the snapshot and starts at the same position.
        auto* copy = new KeyEnumerator(keys_);
        copy->next_ = next_;
        *out = copy;
        return S_OK;
    }

private:
    std::vector<Value> keys_;
    std::size_t next_ = 0;
};

// kItem is the default member, so d(k) reads or writes an item. kNewEnum is the DISPID that For
// Each asks for.
enum : DISPID {
    kItem = DISPID_VALUE,
    kAdd = 1,
    kCount,
    kExists,
    kItems,
    kKey,
    kKeys,
    kRemove,
    kRemoveAll,
    kCompareMode,
    kNewEnum = -4,
};

class Dictionary final : public ScriptObject {
public:
    std::string typeName() const override { return "Dictionary"; }
    // Sums the bytes of both keys and values. seen is passed on to each call so that the whole
    // walk shares one set.
    std::size_t bytesHeld(std::unordered_set<const void*>& seen) const override
    {
        std::size_t bytes = 0;
        for (const auto& [key, value] : entries_)
            bytes += vbscript::bytesHeld(key.raw(), seen) + vbscript::bytesHeld(value.raw(), seen);
        return bytes;
    }

private:
    const qvcom::DispatchTable& dispatchTable() const override
    {
        using qvcom::Arguments;
        using qvcom::member;
        static const qvcom::DispatchTable table(
            "Scripting.Dictionary",
            {
                member(kItem, QV_PROPGET, "Item", 1, 1, &Dictionary::item),
                member(kItem, QV_PROPPUT, "Item", 1, 1, &Dictionary::setItem),
                member(kAdd, QV_PROPGET, "Add", 2, 2, &Dictionary::add),
                member(
                    kCount, QV_PROPGET, "Count", 0, kAnyCount,
                    +[](Dictionary& d, const Arguments&, VARIANT* result) {
                        giveResult(Value::longInt(static_cast<std::int32_t>(d.entries_.size())), result);
                    }),
                member(
                    kExists, QV_PROPGET, "Exists", 1, 1,
                    +[](Dictionary& d, const Arguments& args, VARIANT* result) {
                        giveResult(Value::boolean(d.find(keyOf(argument(args, 0))) != npos), result);
                    }),
                member(
                    kItems, QV_PROPGET, "Items", 0, kAnyCount,
                    +[](Dictionary& d, const Arguments&, VARIANT* result) {
                        giveResult(d.column(&Entry::second), result);
                    }),
                member(kKey, QV_PROPPUT, "Key", 1, 1, &Dictionary::setKey),
                member(
                    kKeys, QV_PROPGET, "Keys", 0, kAnyCount,
                    +[](Dictionary& d, const Arguments&, VARIANT* result) {
                        giveResult(d.column(&Entry::first), result);
                    }),
                member(kRemove, QV_PROPGET, "Remove", 1, 1, &Dictionary::remove),
                member(
                    kRemoveAll, QV_PROPGET, "RemoveAll", 0, kAnyCount,
                    +[](Dictionary& d, const Arguments&, VARIANT*) { d.entries_.clear(); }),
                member(
                    kCompareMode, QV_PROPGET, "CompareMode", 0, kAnyCount,
                    +[](Dictionary& d, const Arguments&, VARIANT* result) {
                        giveResult(Value::longInt(d.textCompare_ ? 1 : 0), result);
                    }),
                member(kCompareMode, QV_PROPPUT, "CompareMode", 0, kAnyCount, &Dictionary::setCompareMode),
                member(kNewEnum, QV_PROPGET, "_NewEnum", 0, kAnyCount, &Dictionary::newEnum),
            });
        return table;
    }

    using Entry = std::pair<Value, Value>;

    void item(const qvcom::Arguments& args, VARIANT* result)
    {
        const Value key = keyOf(argument(args, 0));
        const std::size_t at = find(key);
        if (at == npos) {
            // Reading a missing key adds it, empty, as the dictionary always has.
            entries_.push_back({key, Value()});
            return;
        }
        giveResult(entries_[at].second, result);
    }

    void setItem(const qvcom::Arguments& args, VARIANT*)
    {
        const Value key = keyOf(argument(args, 0));
        const std::size_t at = find(key);
        // Writing a missing key adds it at the end. An existing key keeps its position, and only
        // its value changes.
        if (at == npos)
            entries_.push_back({key, putValue(args)});
        else
            entries_[at].second = putValue(args);
    }

    void add(const qvcom::Arguments& args, VARIANT*)
    {
        const Value key = keyOf(argument(args, 0));
        // Add refuses an existing key with error 457, unlike an Item write, which overwrites the
        // value.
        if (find(key) != npos)
            throw RuntimeError(457);
        entries_.push_back({key, argument(args, 1)});
    }

    // The keys or the items as an array.
    Value column(Value Entry::*part) const
    {
        // part picks first for the keys or second for the items. Both come out in insertion order,
        // so Keys()(i) and Items()(i) belong to the same entry.
        std::vector<Value> items;
        for (const Entry& entry : entries_)
            items.push_back(entry.*part);
        return makeArray(std::move(items));
    }

    void setKey(const qvcom::Arguments& args, VARIANT*)
    {
        const std::size_t at = find(keyOf(argument(args, 0)));
        if (at == npos)
            throw RuntimeError(32811, "Scripting.Dictionary", "Element not found");
        // Renames the entry in place: it keeps its position and its value.
        entries_[at].first = keyOf(putValue(args));
    }

    void remove(const qvcom::Arguments& args, VARIANT*)
    {
        const std::size_t at = find(keyOf(argument(args, 0)));
        if (at == npos)
            throw RuntimeError(32811, "Scripting.Dictionary", "Element not found");
        // Erasing keeps the remaining entries in their order.
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    }

    void setCompareMode(const qvcom::Arguments& args, VARIANT*)
    {
        // The mode can only change while the dictionary is empty. Otherwise string keys already
        // stored as separate entries could become equal under the new comparison.
        if (!entries_.empty())
            throw RuntimeError(kInvalidCall);
        // 1 turns on text comparison of string keys; any other number turns it off.
        textCompare_ = toLong(putValue(args)) == 1;
    }

    void newEnum(const qvcom::Arguments&, VARIANT* result)
    {
        std::vector<Value> keys;
        for (const Entry& entry : entries_)
            keys.push_back(entry.first);
        result->vt = VT_UNKNOWN;
        // The snapshot of keys is taken here, once for each For Each.
        result->punkVal = new KeyEnumerator(std::move(keys));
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
        // An object matches only the same object pointer, and never matches a non-object.
        if (a.isObject() || b.isObject())
            return a.isObject() && b.isObject() && a.raw().punkVal == b.raw().punkVal;
        if (a.isString() && b.isString())
            return compareText(a.stringView(), b.stringView(), textCompare_) == 0;
        if (a.isString() != b.isString())
            return false;  // 1 and "1" are different keys
        if (a.isNull() || b.isNull())
            return a.isNull() && b.isNull();
        // Two keys that are neither strings nor Null compare as numbers, so an Integer 1 and a
        // Double 1.0 find the same entry.
        return toDouble(a) == toDouble(b);
    }

    std::size_t find(const Value& key) const
    {
        // Lookup is a linear scan, so each Add, Item, Exists or Remove takes time in proportion to
        // the number of entries.
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (sameKey(entries_[i].first, key))
                return i;
        return npos;
    }

    std::vector<Entry> entries_;
    bool textCompare_ = false;
};

}  // namespace

IDispatch* newDictionary()
{
    return new Dictionary;
}

}  // namespace vbscript
