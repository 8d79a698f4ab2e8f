// The automation runtime, initialised for the calling thread as a
// single-threaded apartment for as long as the object lives.
#pragma once

#include <stdexcept>
#include <string>

#include "qvcom/errors.h"
#include "qvcom/runtime.h"

namespace pagehost {

class Apartment {
public:
    Apartment()
    {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(hr))
            throw std::runtime_error("The automation runtime could not be initialised (HRESULT " +
                                     qvcom::hexCode(hr) + ")");
    }
    ~Apartment() { CoUninitialize(); }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
};

}  // namespace pagehost
