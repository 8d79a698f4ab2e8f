// Thread initialisation: CoInitialize/CoInitializeEx count per thread (S_OK
// the first time, S_FALSE when nested) and CoUninitialize balances them. When
// the last initialised thread of the process uninitialises, server libraries
// that allow it are unloaded.
#include <atomic>

#include "qvcom/runtime.h"
#include "threads.h"

namespace {

thread_local unsigned threadInitCount = 0;
std::atomic<unsigned> initialisedThreads{0};

}  // namespace

namespace qvcom {

bool threadInitialised()
{
    return threadInitCount > 0;
}

}  // namespace qvcom

QVCOM_API HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit)
{
    if (threadInitCount++ > 0)
        return S_FALSE;
    ++initialisedThreads;
    return S_OK;
}

QVCOM_API HRESULT CoInitialize(void* pvReserved)
{
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

QVCOM_API void CoUninitialize()
{
    if (threadInitCount == 0 || --threadInitCount > 0)
        return;
    if (--initialisedThreads == 0)
        CoFreeUnusedLibraries();
}
