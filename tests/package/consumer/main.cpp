// Creates the image object by its ProgID through the component registry,
// gives it a size and prints the size it reports.
#include <cstdio>

#include "qvImage/IqvImageObject.h"
#include "qvcom/cpp.h"

int main()
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    int status = 1;
    {
        CLSID clsid{};
        qvcom::ComPtr<IqvImageObject> image;
        LONG width = 0, height = 0;
        if (SUCCEEDED(CLSIDFromProgID(kQvImageProgId, &clsid)) &&
            SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IqvImageObject,
                                       image.putVoid())) &&
            SUCCEEDED(image->CreateObject()) && SUCCEEDED(image->put_Width(64)) &&
            SUCCEEDED(image->put_Height(32)) && SUCCEEDED(image->get_Width(&width)) &&
            SUCCEEDED(image->get_Height(&height))) {
            std::printf("%ld x %ld\n", static_cast<long>(width), static_cast<long>(height));
            status = 0;
        }
    }
    CoUninitialize();
    return status;
}
