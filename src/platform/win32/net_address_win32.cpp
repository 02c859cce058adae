// Addresses through Winsock (started once) and the adapter list.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <mutex>
#include <vector>

#include "platform/net_address.h"

namespace tresorio {
namespace {

// Both the parsing and the adapter listing call this first. The flag is a function static, so
// concurrent first calls wait until the one startup has finished.
void StartWinsock() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

std::string Canonical(int family, std::string_view text) {
    StartWinsock();
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    unsigned char binary[sizeof(in6_addr)];
    // Parsing to bytes and printing them again gives equal addresses one spelling:
    // "2001:DB8:0:0:0:0:0:1" becomes "2001:db8::1". Text that is no address of this family gives
    // an empty string.
    if (inet_pton(family, copy.c_str(), binary) != 1) return {};
    char out[INET6_ADDRSTRLEN];
    if (!inet_ntop(family, binary, out, sizeof(out))) return {};
    return out;
}

}  // namespace

std::string CanonicalIPv4(std::string_view text) { return Canonical(AF_INET, text); }
std::string CanonicalIPv6(std::string_view text) { return Canonical(AF_INET6, text); }

std::vector<std::string> LocalInterfaceAddresses() {
    StartWinsock();
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buf;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    // A buffer that is too small makes the call store the needed size in `size`, which the next
    // pass allocates. The list can grow between calls, hence up to three tries.
    for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buf.resize(size);
        rc = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
    }
    if (rc != NO_ERROR) return {};
    std::vector<std::string> result;
    char out[INET6_ADDRSTRLEN];
    // The nodes and their socket addresses lie inside `buf`, so it must stay unchanged during the
    // walk.
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); a; a = a->Next) {
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
            const sockaddr* sa = u->Address.lpSockaddr;
            const void* address = nullptr;
            if (sa->sa_family == AF_INET)
                address = &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr;
            else if (sa->sa_family == AF_INET6)
                address = &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
            if (address && inet_ntop(sa->sa_family, address, out, sizeof(out))) result.emplace_back(out);
        }
    }
    return result;
}

}  // namespace tresorio
