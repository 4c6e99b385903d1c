#pragma once

// The IUnknown part of a COM object that its maker keeps alive for as long as
// anyone uses it (a test's fixture, a server's whole run): it counts no
// references, and it answers for IUnknown and for `Interface`, named `id`.

#include <objbase.h>

namespace velmora::test {

template <typename Interface, const IID& id> class UnownedComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID interfaceId, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (interfaceId == IID_IUnknown || interfaceId == id) {
            *out = static_cast<Interface*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

} // namespace velmora::test
