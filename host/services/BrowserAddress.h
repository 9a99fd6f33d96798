#pragma once

#include <optional>
#include <string>
#include <string_view>

// Which addresses the desktop hands to the browser. Only web pages and store links go out;
// a store link becomes the store's web page.
namespace BrowserAddress {

// The store's web page for apps; the package id follows.
inline constexpr std::string_view kStoreAppPage = "https://play.google.com/store/apps/details?id=";

// The address to open for a link from the game: http and https addresses as they are,
// "market://details?id=X" as the store's page of X; nothing for anything else (other
// schemes, an empty or malformed address, control characters, a bad package id).
std::optional<std::string> forLink(std::string_view link);

// The store's page of a package; nothing when the id is not a package id.
std::optional<std::string> forStorePackage(std::string_view packageId);

// Letters, digits, '.' and '_' only, not empty.
bool isPackageId(std::string_view packageId);

}  // namespace BrowserAddress
