#pragma once

#include <cstdint>
#include <string_view>

// Settings of the build: every address, identifier and key the game uses lives here and
// nowhere else.
namespace BuildSettings {

// The promotion page, appended to every share text.
inline constexpr std::string_view kPromotionPageUrl = "https://sorvel.example/sorvelg/";
// The cross-promotion information file, chosen when the build is configured
// (-DSORVEL_PROMO_URL=https://.../sorvelg/info.php). Empty by default: the game then asks no
// server for anything unless --promo-url names one.
#ifndef SORVEL_PROMO_URL
#define SORVEL_PROMO_URL ""
#endif
inline constexpr std::string_view kPromotionInfoUrl = SORVEL_PROMO_URL;
// Store package identifiers of this game and of its companion edition.
inline constexpr std::string_view kPackageId = "com.sorvel.summer";
inline constexpr std::string_view kCompanionPackageId = "com.sorvel.summer.companion";
// The maker's page on the store.
inline constexpr std::string_view kStorePageUrl =
    "https://play.google.com/store/apps/developer?id=Sorvel+Games";
// Icon advert module: an API key of 40 hexadecimal characters and a spot id of 6 digits.
inline constexpr std::string_view kIconApiKey = "3f8a1c9e5b7d2046e1a9c3b5d7f0e2a4c6b8d0f1";
inline constexpr std::string_view kIconSpotId = "204817";
// Rewarded-video zone.
inline constexpr std::string_view kVideoZoneId = "vz5e0c7a1b9d3f4e2a8c";
// The four parts of the key the shared atlas texture is enciphered with.
inline constexpr uint32_t kAtlasKeyParts[4] = {0x5a17c0de, 0x2b9e4f31, 0x8d03a6e7, 0x61f5b2c9};

}  // namespace BuildSettings
