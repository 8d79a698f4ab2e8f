// IUnknown written once: an object lists the interfaces it implements, each
// with the identifiers that lead to it, and derives from Object, which counts
// references, answers QueryInterface and deletes the object at zero.
#pragma once

#include <atomic>

#include "qvcom/interfaces.h"

namespace qvcom {

// Interface I, answered for each of ids (IID_IUnknown is always answered,
// by the first interface an object lists).
template <class I, const IID&... ids>
struct Implements {
    using Interface = I;
    static bool answers(REFIID riid) { return ((riid == ids) || ...); }
};

// QueryInterface over the listed interfaces; reference counting is left to
// the derived class (see Object, or a class factory that lives as long as its
// library).
template <class... Entries>
class Interfaces : public Entries::Interface... {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = find(riid);
        if (!*ppv)
            return E_NOINTERFACE;
        static_cast<IUnknown*>(*ppv)->AddRef();
        return S_OK;
    }

protected:
    // An interface beyond the listed ones (null: none); for private
    // identities that lead to the object itself.
    virtual void* findMore(REFIID) { return nullptr; }

private:
    template <class First, class... Rest>
    IUnknown* primary()
    {
        return static_cast<typename First::Interface*>(this);
    }
    void* find(REFIID riid)
    {
        if (riid == IID_IUnknown)
            return primary<Entries...>();
        void* found = nullptr;
        ((found = found ? found
                  : Entries::answers(riid)
                      ? static_cast<void*>(static_cast<typename Entries::Interface*>(this))
                      : nullptr),
         ...);
        return found ? found : findMore(riid);
    }
};

// A heap object shared by reference count: made with one reference, deleted
// when the last is released.
template <class... Entries>
class Object : public Interfaces<Entries...> {
public:
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;
    ULONG references() const { return references_; }

private:
    std::atomic<ULONG> references_{1};
};

}  // namespace qvcom
