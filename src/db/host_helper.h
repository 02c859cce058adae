// The database server's host and port as the configuration names them:
// dotted IPv4 with an optional port, IPv6 with or without brackets (and a
// port after the brackets), or anything else read as a URI. The test whether
// a host is this computer.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace tresorio {

enum TIPVersion { ipvNone, ipvV4, ipvV6 };

struct TIPAddress {
    std::string IPAddress;  // without brackets
    TIPVersion IPVersion = ipvNone;
};

struct TIPAddressEx : TIPAddress {
    int Port = 0;
};

class THostHelper {
public:
    THostHelper() = default;

    // The port a text without one takes (0 = none).
    int DefaultPort = 0;

    void Clear() { ClearEx(true); }
    // Forgets host, port, scheme, address and the remembered texts; the
    // default port too when asked.
    void ClearEx(bool aClearDefaults);
    // Reads `value` in the first form that fits (see above). A missing port
    // takes DefaultPort; with fMissingPortAsError a text that ends up without
    // a port of 1-65535 fails. True when a host was read.
    bool DecodeHostAddress(const std::string& value, bool fMissingPortAsError);
    bool IsSet() const;
    void Assign(const THostHelper& source) { *this = source; }

    // An IPv6 host is held in brackets ("[::1]").
    const std::string& Host() const { return fHost; }
    int Port() const { return fPort; }
    // The URI scheme when the text gave one.
    const std::string& Protocol() const { return fProtocol; }
    const TIPAddressEx& IPAddress() const { return fIPAddress; }
    const std::string& HostAddressOriginal() const { return fHostAddressOriginal; }
    // Host, then ":" and the port when it is 1-65535 and not DefaultPort.
    std::string HostAddressPrepared() const;

private:
    bool DecodeIPv4(const std::string& value, bool fMissingPortAsError);
    bool DecodeIPv6(const std::string& value, bool fMissingPortAsError);
    bool DecodeUri(const std::string& value, bool fMissingPortAsError);
    // Port text of forms 1 and 2: "" takes DefaultPort (false when a port is
    // required), a number 1-65535 is taken, anything else fails.
    bool TakePortText(const std::string& text, bool fMissingPortAsError);
    void SetAddress(const std::string& address, TIPVersion version);

    std::string fProtocol;
    bool fschemeadded = false;
    TIPAddressEx fIPAddress;
    std::string fIPAddressOriginal;
    std::string fUriOriginal;
    std::string fHostAddressOriginal;
    std::string fHost;
    int fPort = 0;
};

// A port number 1-65535 read from decimal digits only; 0 otherwise.
int PortFromText(const std::string& text);

// Whether `hostText` (host and port as "host:port" or "host/port") names this
// computer: empty, 127.0.0.1, ::1 or an address of one of its interfaces (the
// interfaces asked only when the first two do not match), or "localhost".
bool IsLocalHostAddress(const std::string& hostText);
// The same with the interface addresses from `interfaceAddresses`.
bool IsLocalHostAddress(const std::string& hostText,
                        const std::function<std::vector<std::string>()>& interfaceAddresses);

}  // namespace tresorio
