// Addresses through inet_pton/inet_ntop and the interface list of getifaddrs.
#include "platform/net_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>

namespace tresorio {
namespace {

// Parses the text to binary and prints it back, so different spellings of one address become the
// same string: "0:0:0:0:0:0:0:1" gives "::1". Text that inet_pton rejects for the family gives an
// empty string.
std::string Canonical(int family, std::string_view text) {
    const std::string copy(text);  // inet_pton needs a terminated text
    unsigned char binary[sizeof(in6_addr)];
    if (inet_pton(family, copy.c_str(), binary) != 1) return {};
    char out[INET6_ADDRSTRLEN];
    if (!inet_ntop(family, binary, out, sizeof(out))) return {};
    return out;
}

struct IfAddrsFree {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

}  // namespace

std::string CanonicalIPv4(std::string_view text) { return Canonical(AF_INET, text); }
std::string CanonicalIPv6(std::string_view text) { return Canonical(AF_INET6, text); }

// Lists addresses in the system's order, loopback included and repeats kept. An empty result can
// also mean that getifaddrs failed.
std::vector<std::string> LocalInterfaceAddresses() {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) return {};
    // Frees the list on every way out, while the loop walks it through raw.
    std::unique_ptr<ifaddrs, IfAddrsFree> list(raw);
    std::vector<std::string> result;
    char out[INET6_ADDRSTRLEN];
    for (const ifaddrs* it = raw; it; it = it->ifa_next) {
        // An interface without an address has a null ifa_addr.
        if (!it->ifa_addr) continue;
        const void* address = nullptr;
        if (it->ifa_addr->sa_family == AF_INET)
            address = &reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr;
        else if (it->ifa_addr->sa_family == AF_INET6)
            address = &reinterpret_cast<const sockaddr_in6*>(it->ifa_addr)->sin6_addr;
        // Other families, such as AF_PACKET, leave address null and are skipped.
        if (address && inet_ntop(it->ifa_addr->sa_family, address, out, sizeof(out))) result.emplace_back(out);
    }
    return result;
}

}  // namespace tresorio
