// Package constants: name, version and the addresses the program shows or asks.
#pragma once

#include <string_view>

#ifndef LINKWACHT_PRODUCT_HOST
// A reserved name: a build without a configured host can never reach a third party.
#define LINKWACHT_PRODUCT_HOST "linkwacht.example"
#endif

namespace linkwacht {

inline constexpr std::string_view APP_NAME = "Linkwacht Vizazerova";
inline constexpr std::string_view APP_VERSION = "1.2.2";
inline constexpr std::string_view APP_BUILD = "20260726.6";
inline constexpr std::string_view CONTACT_EMAIL = "support@" LINKWACHT_PRODUCT_HOST;
inline constexpr std::string_view PRODUCT_URL =
    "https://" LINKWACHT_PRODUCT_HOST "/norvikan-software/LinkwachtRidezivaza/";
inline constexpr std::string_view UPDATE_URL =
    "https://" LINKWACHT_PRODUCT_HOST "/norvikan-software/LinkwachtRidezivaza/version.json";

// Folder of the monitor's maker below the local application-data folder; the
// monitor keeps its user.config files somewhere below it.
inline constexpr std::string_view MONITOR_SETTINGS_ROOT_NAME = "Linkwacht";
// Image name of the monitor's process.
inline constexpr std::string_view MONITOR_PROCESS_NAME = "LinkwachtMonitor.exe";

}  // namespace linkwacht
