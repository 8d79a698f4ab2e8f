// The sample chart: the calls that make the image object draw it and write it
// as a bitmap file.
#pragma once

#include <string_view>

#include "qvImage/IqvImageObject.h"

namespace qvdemo {

// The credit line under the chart names the object's author, as its Author
// property gives it, and the host of its Website address: the whole address
// would run far past the box it is drawn in.
inline constexpr std::u16string_view kCreditLine = u"The qvImage developers qvimage.example.org";

// Makes `image` draw the chart and save it as the bitmap `fileName`; returns
// what the save answered. Every call is checked: the first failing one throws
// qvcom::AutomationError and the calls after it are not made.
bool drawChart(IqvImageObject& image, std::u16string_view fileName);

}  // namespace qvdemo
