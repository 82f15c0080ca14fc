#pragma once

#include <QLatin1StringView>

// Every persisted setting with its key and the value that stands in while it is absent.
struct RealSetting {
    QLatin1StringView key;
    double whenAbsent;
};

struct BoolSetting {
    QLatin1StringView key;
    bool whenAbsent;
};

namespace Setting {
inline constexpr RealSetting width{QLatin1StringView("width"), 800.0};
inline constexpr RealSetting height{QLatin1StringView("height"), 750.0};
inline constexpr RealSetting volume{QLatin1StringView("volume"), 1.0};
inline constexpr BoolSetting darkmode{QLatin1StringView("darkmode"), true};
inline constexpr BoolSetting discord{QLatin1StringView("discord"), true};
inline constexpr BoolSetting isNotificationChecked{QLatin1StringView("isNotificationChecked"), true};
inline constexpr BoolSetting minimizeWindow{QLatin1StringView("minimizeWindow"), true};
} // namespace Setting
