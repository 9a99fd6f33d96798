/*
 * Lists the system's interface addresses as plain records and judges such a list in a separate
 * step, so the connection test works on any list it is handed. An interface with several addresses
 * yields several records, and one usable record settles the answer. A failed listing gives an
 * empty list, which counts as not connected.
 */
#include "host/services/NetworkInterfaces.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/base/Log.h"

namespace NetworkInterfaces {

std::vector<InterfaceAddress> read() {
    std::vector<InterfaceAddress> addresses;
#ifdef __EMSCRIPTEN__
    // A page sees no interfaces; the browser's own answer stands for one.
    if (EM_ASM_INT(return navigator.onLine ? 1 : 0)) {
        addresses.push_back({"browser", IFF_UP | IFF_RUNNING, AF_INET});
    }
    return addresses;
#endif
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        engine::logWarning("network interfaces could not be listed: %s", std::strerror(errno));
        return addresses;
    }
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // The name is copied because the list is freed below. An entry without an address gets
        // family 0, which matches neither IPv4 nor IPv6 later.
        addresses.push_back({entry->ifa_name ? entry->ifa_name : "", entry->ifa_flags,
                             entry->ifa_addr ? entry->ifa_addr->sa_family : 0});
    }
    ::freeifaddrs(list);
    return addresses;
}

bool anyConnected(const std::vector<InterfaceAddress>& addresses) {
    return std::any_of(addresses.begin(), addresses.end(), [](const InterfaceAddress& a) {
        bool usable = (a.flags & IFF_UP) && (a.flags & IFF_RUNNING) && !(a.flags & IFF_LOOPBACK);
        return usable && (a.family == AF_INET || a.family == AF_INET6);
    });
}

}  // namespace NetworkInterfaces
