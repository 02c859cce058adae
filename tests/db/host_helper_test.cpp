// Host and port texts of the database server, and the local-host test.
#include "db/host_helper.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/net_address.h"

namespace tresorio {
namespace {

// Checks how a server text is split into host, port, address family and protocol, and how an
// address is judged to be on this computer. Each HostCase holds an input, the two settings that
// affect ports, and the state expected in THostHelper afterwards, including what a failed decode
// leaves behind. The local-host tests pass in a list of interface addresses to see both the
// verdict and whether the list was needed, then repeat the check with the real interfaces. The
// canonical forms tested last let different spellings of one address compare equal.
struct HostCase {
    const char* value;
    bool portRequired;
    int defaultPort;
    bool ok;
    const char* host;
    int port;
    TIPVersion version;
    const char* protocol = "";
};

TEST(HostHelperTest, DecodesTheThreeForms) {
    // A port of 0 or above 65535 counts as missing: DefaultPort replaces it if set, otherwise
    // decoding fails when a port is required. The host usually survives such a failure, but a bare
    // IPv6 address without its required port leaves everything empty. Numbers that do not form an
    // IPv4 address, such as three parts or a part of 256, pass as host names with ipvNone.
    const HostCase cases[] = {
        // dotted IPv4, leading zeros dropped
        {"127.0.0.1:22705", true, 0, true, "127.0.0.1", 22705, ipvV4},
        {"127.000.000.001:3050", true, 0, true, "127.0.0.1", 3050, ipvV4},
        {"192.168.1.5", true, 0, false, "192.168.1.5", 0, ipvV4},
        {"192.168.1.5", false, 0, true, "192.168.1.5", 0, ipvV4},
        {"192.168.1.5", false, 3050, true, "192.168.1.5", 3050, ipvV4},
        {"1.2.3.4:99999", true, 0, false, "1.2.3.4", 0, ipvV4},
        {"1.2.3.4:99999", false, 3050, true, "1.2.3.4", 3050, ipvV4},
        // IPv6, held in brackets
        {"[::1]:3050", true, 0, true, "[::1]", 3050, ipvV6},
        {"::1", false, 0, true, "[::1]", 0, ipvV6},
        {"::1", true, 0, false, "", 0, ipvNone},
        {"[2001:db8::7]:3051", true, 0, true, "[2001:db8::7]", 3051, ipvV6},
        {"[::1]:abc", false, 0, false, "", 0, ipvNone},
        // a zone is not part of an address; as a URI it has no valid port
        {"fe80::1%eth0", false, 0, false, "", 0, ipvNone},
        // anything else as a URI
        {"db.example:3050", true, 0, true, "db.example", 3050, ipvNone},
        {"firebird://host:3051", true, 0, true, "host", 3051, ipvNone, "firebird"},
        {"firebird://[::1]:3051", true, 0, true, "[::1]", 3051, ipvV6, "firebird"},
        {"firebird://10.0.0.1:3051", true, 0, true, "10.0.0.1", 3051, ipvV4, "firebird"},
        {"host:0", true, 0, false, "host", 0, ipvNone},
        {"host:0", false, 0, true, "host", 0, ipvNone},
        {"host:70000", true, 0, false, "host", 0, ipvNone},
        {"host:70000", true, 3050, true, "host", 3050, ipvNone},
        {"1.2.3", false, 0, true, "1.2.3", 0, ipvNone},
        {"1.2.3:3050", true, 0, true, "1.2.3", 3050, ipvNone},
        {"256.1.1.1:3050", true, 0, true, "256.1.1.1", 3050, ipvNone},
        {"localhost", false, 0, true, "localhost", 0, ipvNone},
        {"LocalHost", false, 0, true, "LocalHost", 0, ipvNone},
        {"dbserver", true, 0, false, "dbserver", 0, ipvNone},
        {"dbserver", true, 3050, true, "dbserver", 3050, ipvNone},
        {"db server:3050", false, 0, false, "", 0, ipvNone},
        {"", false, 0, false, "", 0, ipvNone},
    };
    for (const HostCase& c : cases) {
        THostHelper helper;
        helper.DefaultPort = c.defaultPort;
        // Names the input in a failure message, since the checks below are shared by the whole
        // table.
        SCOPED_TRACE(std::string(c.value) + (c.portRequired ? " (port required)" : ""));
        EXPECT_EQ(helper.DecodeHostAddress(c.value, c.portRequired), c.ok);
        EXPECT_EQ(helper.Host(), c.host);
        EXPECT_EQ(helper.Port(), c.port);
        EXPECT_EQ(helper.IPAddress().IPVersion, c.version);
        EXPECT_EQ(helper.Protocol(), c.protocol);
        // The original text is kept exactly as given, also when decoding fails.
        EXPECT_EQ(helper.HostAddressOriginal(), c.value);
    }
}

TEST(HostHelperTest, ClearKeepsTheDefaultPortOnlyWhenAsked) {
    THostHelper helper;
    helper.DefaultPort = 3050;
    EXPECT_FALSE(helper.IsSet());
    ASSERT_TRUE(helper.DecodeHostAddress("firebird://h:3051", true));
    EXPECT_TRUE(helper.IsSet());
    // The prepared address shows a port that differs from DefaultPort, here 3051 against 3050, and
    // leaves out an equal one, as the next decode shows. The protocol is dropped.
    EXPECT_EQ(helper.HostAddressPrepared(), "h:3051");
    ASSERT_TRUE(helper.DecodeHostAddress("h:3050", true));
    EXPECT_EQ(helper.HostAddressPrepared(), "h");
    THostHelper copy;
    copy.Assign(helper);
    EXPECT_EQ(copy.Host(), "h");
    // With false the decoded state goes but DefaultPort stays; Clear below resets the port to 0 as
    // well.
    helper.ClearEx(false);
    EXPECT_FALSE(helper.IsSet());
    EXPECT_EQ(helper.DefaultPort, 3050);
    helper.Clear();
    EXPECT_EQ(helper.DefaultPort, 0);
    // A text that failed is still remembered: the object counts as set.
    EXPECT_FALSE(helper.DecodeHostAddress("dbserver", true));
    EXPECT_TRUE(helper.IsSet());
}

TEST(HostHelperTest, LocalHostTest) {
    // Stands in for the addresses of this computer, so the verdicts do not depend on where the
    // test runs.
    const std::vector<std::string> own = {"10.1.2.3", "fe80::2"};
    // Here the port follows a slash, not a colon. Loopback addresses, localhost and empty text are
    // settled without the interface list; other literal addresses need it. A host name other than
    // localhost is not local and is not looked up.
    const struct {
        const char* text;
        bool local;
        bool asksSystem;
    } cases[] = {
        {"", true, false},
        {"127.0.0.1/22705", true, false},
        {"127.000.000.001", true, false},
        {"[::1]/3050", true, false},
        {"::1", true, false},
        {"[0:0:0:0:0:0:0:1]/3050", true, false},
        {"10.1.2.3/3050", true, true},
        {"10.9.9.9/3050", false, true},
        {"[fe80::2]/3050", true, true},
        {"[FE80:0::2]/3050", true, true},
        {"localhost", true, false},
        {"LocalHost/3050", true, false},
        {"dbserver/3050", false, false},
        {"localhost.example", false, false},
    };
    for (const auto& c : cases) {
        // Counts how often the list is requested: once at most, and not at all when the text alone
        // decides.
        int asked = 0;
        const auto interfaces = [&] {
            ++asked;
            return own;
        };
        EXPECT_EQ(IsLocalHostAddress(c.text, interfaces), c.local) << c.text;
        EXPECT_EQ(asked, c.asksSystem ? 1 : 0) << c.text;
    }
}

TEST(HostHelperTest, EveryAddressOfThisComputerIsLocal) {
    // Uses the real interfaces, so the number of loop passes depends on the computer; with no
    // addresses only the last check remains.
    const std::vector<std::string> own = LocalInterfaceAddresses();
    for (const std::string& address : own) {
        // A colon marks IPv6, which needs brackets before the slash and port.
        const bool v6 = address.find(':') != std::string::npos;
        EXPECT_TRUE(IsLocalHostAddress(v6 ? "[" + address + "]/3050" : address + "/3050")) << address;
    }
    EXPECT_FALSE(IsLocalHostAddress("192.0.2.77/3050"));  // a documentation address, never assigned
}

TEST(NetAddressTest, CanonicalForms) {
    // The result is empty when the text is incomplete or of the other family, so callers can use
    // it to test the family. IPv6 comes back in lower case with its zeros shortened, which lets
    // FE80:0::2 match fe80::2 in the local-host test.
    EXPECT_EQ(CanonicalIPv4("10.0.0.1"), "10.0.0.1");
    EXPECT_EQ(CanonicalIPv4("10.0.0"), "");
    EXPECT_EQ(CanonicalIPv4("::1"), "");
    EXPECT_EQ(CanonicalIPv6("0:0:0:0:0:0:0:1"), "::1");
    EXPECT_EQ(CanonicalIPv6("FE80::A"), "fe80::a");
    EXPECT_EQ(CanonicalIPv6("10.0.0.1"), "");
}

}  // namespace
}  // namespace tresorio
