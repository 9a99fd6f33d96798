#pragma once

#include <string>
#include <vector>

// One address of a network interface, as the system lists it.
struct InterfaceAddress {
    std::string name;
    unsigned flags = 0;  // IFF_* flags
    int family = 0;      // AF_INET, AF_INET6, AF_PACKET...; 0 when the entry has no address
};

// The machine's network interfaces, read for the network check.
namespace NetworkInterfaces {

// Every address of every interface (empty when the list cannot be read).
std::vector<InterfaceAddress> read();

// True when some interface is up, running and not the loopback, and has an IPv4 or IPv6
// address.
bool anyConnected(const std::vector<InterfaceAddress>& addresses);

}  // namespace NetworkInterfaces
