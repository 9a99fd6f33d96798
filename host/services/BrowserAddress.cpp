/*
 * Decides which links may go to the browser and in what form. forLink refuses empty links and
 * control characters first, then passes web addresses through and sends store links to
 * forStorePackage, which relies on isPackageId. An empty result means refusal.
 */
#include "host/services/BrowserAddress.h"

#include <algorithm>
#include <cctype>

namespace BrowserAddress {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
               return std::tolower(static_cast<unsigned char>(t)) == p;
           });
}

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so UTF-8 characters in a link are not taken for control
        // characters.
        return u < 0x20 || u == 0x7f;
    });
}

// A web address needs a host part after the scheme.
bool hasAuthority(std::string_view afterScheme) {
    size_t end = afterScheme.find_first_of("/?#");
    return afterScheme.substr(0, end).size() > 0;
}

}  // namespace

bool isPackageId(std::string_view packageId) {
    return !packageId.empty() && std::all_of(packageId.begin(), packageId.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        // Keeping out '&', '=' and '#' means an id cannot add parameters to the store address it
        // is appended to.
        return std::isalnum(u) || c == '.' || c == '_';
    });
}

std::optional<std::string> forStorePackage(std::string_view packageId) {
    if (!isPackageId(packageId)) {
        return std::nullopt;
    }
    return std::string(kStoreAppPage) + std::string(packageId);
}

std::optional<std::string> forLink(std::string_view link) {
    if (link.empty() || hasControlCharacter(link)) {
        return std::nullopt;
    }
    for (std::string_view scheme : {"http://", "https://"}) {
        if (startsWithNoCase(link, scheme)) {
            if (!hasAuthority(link.substr(scheme.size()))) {
                return std::nullopt;
            }
            return std::string(link);
        }
    }
    constexpr std::string_view kMarketDetails = "market://details?id=";
    if (startsWithNoCase(link, kMarketDetails)) {
        return forStorePackage(link.substr(kMarketDetails.size()));
    }
    return std::nullopt;
}

}  // namespace BrowserAddress
