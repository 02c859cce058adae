/*
 * Turns a configured server text into host, port, scheme and address, and decides whether such a
 * text names this computer. DecodeHostAddress clears the helper and tries DecodeIPv4, DecodeIPv6
 * and DecodeUri in that order, stopping at the first that accepts the text. They share fPort,
 * which must be set before SetAddress copies it into fIPAddress. IsLocalHostAddress decodes into a
 * helper of its own and compares the canonical address with loopback and the interface addresses.
 */
#include "db/host_helper.h"

#include <algorithm>

#include "platform/net_address.h"
#include "platform/text.h"

namespace tresorio {
namespace {

bool IsDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Four decimal numbers 0-255 separated by dots, written without leading
// zeros; "" when the text is not that.
std::string DottedIPv4(const std::string& text) {
    std::string result;
    size_t start = 0;
    for (int piece = 0; piece < 4; ++piece) {
        // The fourth number takes the whole remaining text, so a fifth part leaves a dot in it and
        // IsDigits refuses it.
        const size_t dot = piece < 3 ? text.find('.', start) : text.size();
        if (dot == std::string::npos) return {};
        const std::string number = text.substr(start, dot - start);
        if (!IsDigits(number)) return {};
        // The cap at the last index keeps one digit of an all-zero number: "000" gives "0", "010"
        // gives "10". The length test has to precede stoi, which throws on a number too big for
        // int.
        const size_t firstNonZero = std::min(number.find_first_not_of('0'), number.size() - 1);
        if (number.size() - firstNonZero > 3 || std::stoi(number.substr(firstNonZero)) > 255) return {};
        result += (piece ? "." : "") + number.substr(firstNonZero);
        start = dot + 1;
    }
    return result;
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The letters a host name may have in a URI: unreserved, percent-encoded and
// sub-delimiters.
bool IsRegNameChar(char c) {
    return IsAlpha(c) || IsDigit(c) || std::string_view("-._~%!$&'()*+,;=").find(c) != std::string_view::npos;
}

// The parts of "scheme://[user@]host[:port][/path]" that name a server.
struct TServerUri {
    std::string scheme, host, port;
    bool ipLiteral = false;  // the host was written in brackets
};

// Splits a server URI; false when the text is not one (a bad scheme, a host
// with letters a URI has no place for, a port that is not a number).
bool ParseServerUri(const std::string& text, TServerUri& uri) {
    const size_t sep = text.find("://");
    if (sep == std::string::npos || sep == 0 || !IsAlpha(text[0])) return false;
    uri.scheme = text.substr(0, sep);
    for (char c : uri.scheme)
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
    std::string authority = text.substr(sep + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    std::string rest;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        uri.host = authority.substr(1, close - 1);
        uri.ipLiteral = true;
        if (CanonicalIPv6(uri.host).empty()) return false;
        rest = authority.substr(close + 1);
    } else {
        const size_t colon = authority.find(':');
        uri.host = authority.substr(0, colon);
        if (!std::all_of(uri.host.begin(), uri.host.end(), IsRegNameChar)) return false;
        if (colon != std::string::npos) rest = authority.substr(colon);
    }
    // An absent rest and a bare ":" both leave uri.port empty, which DecodeUri treats as no port
    // given.
    if (rest.empty()) return true;
    uri.port = rest.substr(1);
    return rest.front() == ':' && std::all_of(uri.port.begin(), uri.port.end(), IsDigit);
}

}  // namespace

int PortFromText(const std::string& text) {
    // Five digits at most keep stoi within int; 70000 still reaches the range test and gives 0.
    // The text "0" gives 0 as well, so callers cannot tell it from bad text.
    if (!IsDigits(text) || text.size() > 5) return 0;
    const int port = std::stoi(text);
    return port <= 65535 ? port : 0;
}

void THostHelper::ClearEx(bool aClearDefaults) {
    const int defaultPort = DefaultPort;
    *this = THostHelper();
    if (!aClearDefaults) DefaultPort = defaultPort;
}

// The remembered texts count too, so the helper is set even after a decode that failed;
// DefaultPort alone does not count.
bool THostHelper::IsSet() const {
    return !fHost.empty() || fPort != 0 || !fProtocol.empty() || fIPAddress.IPVersion != ipvNone ||
           !fIPAddressOriginal.empty() || !fUriOriginal.empty() || !fHostAddressOriginal.empty();
}

std::string THostHelper::HostAddressPrepared() const {
    // An IPv6 host already carries its brackets, so the port is simply appended: "[::1]" with port
    // 3051 and DefaultPort 3050 gives "[::1]:3051".
    if (fPort >= 1 && fPort <= 65535 && fPort != DefaultPort) return fHost + ":" + std::to_string(fPort);
    return fHost;
}

bool THostHelper::DecodeHostAddress(const std::string& value, bool fMissingPortAsError) {
    ClearEx(false);
    fHostAddressOriginal = value;
    fPort = DefaultPort;
    if (DecodeIPv4(value, fMissingPortAsError) || DecodeIPv6(value, fMissingPortAsError)) return true;
    fPort = DefaultPort;
    return DecodeUri(value, fMissingPortAsError);
}

bool THostHelper::TakePortText(const std::string& text, bool fMissingPortAsError) {
    if (text.empty()) {
        fPort = DefaultPort;
        return !fMissingPortAsError;
    }
    fPort = PortFromText(text);
    return fPort != 0;
}

void THostHelper::SetAddress(const std::string& address, TIPVersion version) {
    fIPAddress.IPAddress = address;
    fIPAddress.IPVersion = version;
    fIPAddress.Port = fPort;
    fHost = version == ipvV6 ? "[" + address + "]" : address;
}

bool THostHelper::DecodeIPv4(const std::string& value, bool fMissingPortAsError) {
    const size_t colon = value.find(':');
    const std::string address = DottedIPv4(value.substr(0, colon));
    if (address.empty()) return false;
    const std::string port = colon == std::string::npos ? std::string() : value.substr(colon + 1);
    if (!TakePortText(port, fMissingPortAsError)) return false;
    fIPAddressOriginal = value.substr(0, colon);
    SetAddress(address, ipvV4);
    return true;
}

bool THostHelper::DecodeIPv6(const std::string& value, bool fMissingPortAsError) {
    std::string address = value, port;
    if (!value.empty() && value.front() == '[') {
        const size_t close = value.find(']');
        if (close == std::string::npos) return false;
        address = value.substr(1, close - 1);
        const std::string rest = value.substr(close + 1);
        // After the bracket only ":" and at least one more character will do. Without brackets the
        // whole value is the address, as its colons cannot be told from a port separator.
        if (!rest.empty() && (rest.front() != ':' || rest.size() == 1)) return false;
        if (!rest.empty()) port = rest.substr(1);
    }
    if (CanonicalIPv6(address).empty() || !TakePortText(port, fMissingPortAsError)) return false;
    fIPAddressOriginal = address;
    SetAddress(address, ipvV6);
    return true;
}

bool THostHelper::DecodeUri(const std::string& value, bool fMissingPortAsError) {
    // ParseServerUri demands a scheme, so a bare "db1:3051" gets a placeholder; fschemeadded keeps
    // that out of fProtocol.
    fschemeadded = value.find("://") == std::string::npos;
    fUriOriginal = fschemeadded ? "dummy://" + value : value;
    TServerUri uri;
    if (!ParseServerUri(fUriOriginal, uri)) return false;
    if (!fschemeadded) fProtocol = uri.scheme;
    const std::string& host = uri.host;
    const int port = PortFromText(uri.port);
    fPort = port ? port : (DefaultPort >= 1 && DefaultPort <= 65535 ? DefaultPort : 0);
    if (uri.ipLiteral || !CanonicalIPv6(host).empty())
        SetAddress(host, ipvV6);
    else if (!CanonicalIPv4(host).empty())
        SetAddress(host, ipvV4);
    else
        fHost = host;
    if (fPort == 0 && fMissingPortAsError) return false;
    return !fHost.empty();
}

bool IsLocalHostAddress(const std::string& hostText,
                        const std::function<std::vector<std::string>()>& interfaceAddresses) {
    if (hostText.empty()) return true;
    std::string text = hostText;
    std::replace(text.begin(), text.end(), '/', ':');
    THostHelper helper;
    // The result can be ignored: a refused text leaves no address and an empty host, so the
    // "localhost" comparison answers false.
    helper.DecodeHostAddress(text, false);
    const TIPAddressEx& ip = helper.IPAddress();
    if (ip.IPVersion == ipvNone) return SameText(helper.Host(), "localhost");
    const std::string canonical = ip.IPVersion == ipvV4 ? CanonicalIPv4(ip.IPAddress) : CanonicalIPv6(ip.IPAddress);
    if (canonical.empty()) return false;
    if (canonical == CanonicalIPv4("127.0.0.1") || canonical == CanonicalIPv6("::1")) return true;
    // The list is searched by exact text, so the callback has to supply addresses in the same
    // canonical form. A null callback counts as no interfaces.
    const std::vector<std::string> own = interfaceAddresses ? interfaceAddresses() : std::vector<std::string>();
    return std::find(own.begin(), own.end(), canonical) != own.end();
}

bool IsLocalHostAddress(const std::string& hostText) {
    return IsLocalHostAddress(hostText, LocalInterfaceAddresses);
}

}  // namespace tresorio
