// Network addresses of the system: the canonical text of an IPv4 or IPv6
// address and the addresses of this computer's interfaces.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tresorio {

// The canonical text of an address of that family ("127.0.0.1", "::1"),
// or "" when `text` is not one.
std::string CanonicalIPv4(std::string_view text);
std::string CanonicalIPv6(std::string_view text);

// The canonical texts of every IPv4 and IPv6 address of this computer's
// network interfaces (IPv6 link-local addresses without their zone); empty
// when the system cannot tell.
std::vector<std::string> LocalInterfaceAddresses();

}  // namespace tresorio
