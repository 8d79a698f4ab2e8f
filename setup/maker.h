// Who makes qvImage and where to reach them, as the setup windows show them.
#pragma once

namespace qvsetup {

inline constexpr const char* kMakerName = "qvImage 工作室";
inline constexpr const char* kAuthorName = "qvImage 团队";
// A bare host name, as the windows hand it to the desktop.
inline constexpr const char* kWebAddress = "qvimage.example.org";
inline constexpr const char* kMailAddress = "support@qvimage.example.org";

// Application title and main window caption; the product's title.
inline constexpr const char* kSetupCaption = " qvImage图像处理组件v3.3共享版 - 安装程序";
inline constexpr const char* kProductTitle = " qvImage图像处理组件v3.3共享版";

}  // namespace qvsetup
