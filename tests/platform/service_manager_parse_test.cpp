// What runit and systemd print, read back into service states.
#include <gtest/gtest.h>

#include "platform/service_manager.h"
#include "platform/service_manager_runit_parse.h"
#include "platform/service_manager_systemd_parse.h"

using namespace tresorio;

namespace {

// The parsers get the service's path beside the text, and it has to match the path in the status
// line.
const char* kPath = "/tmp/sv/quick";

// When the answer is not Ok, state and pid are expected to be 0.
struct SvCase {
    const char* output;
    SvAnswer answer;
    int state;
    uint32_t pid;
};

TEST(SvStatusParse, RecordedOutput) {
    // The first word gives the basic state and the flags after it refine it. A run with "got TERM"
    // is stopping only if it is also wanted down, and "paused" makes it paused. A down service
    // that is wanted up is starting. In "finish" the service process has already ended, so its pid
    // is reported as 0, and "want down" decides between stopping and starting again. What follows
    // the semicolon is the log service and does not count.
    const SvCase cases[] = {
        {"run: /tmp/sv/quick: (pid 9951) 0s, normally down, want down\n", SvAnswer::Ok, kServiceRunning, 9951},
        {"run: /tmp/sv/quick: (pid 9956) 12s\n", SvAnswer::Ok, kServiceRunning, 9956},
        {"run: /tmp/sv/quick: (pid 9956) 0s, normally down, want down, got TERM\n", SvAnswer::Ok,
         kServiceStopPending, 9956},
        // Wanted up again after its TERM: it runs on.
        {"run: /tmp/sv/quick: (pid 9956) 7s, got TERM\n", SvAnswer::Ok, kServiceRunning, 9956},
        {"run: /tmp/sv/quick: (pid 9951) 1s, normally down, paused, want down\n", SvAnswer::Ok, kServicePaused,
         9951},
        {"run: /tmp/sv/quick: (pid 77) 3s; run: log: (pid 78) 3s\n", SvAnswer::Ok, kServiceRunning, 77},
        {"down: /tmp/sv/quick: 1s\n", SvAnswer::Ok, kServiceStopped, 0},
        {"down: /tmp/sv/quick: 0s, normally up, want up\n", SvAnswer::Ok, kServiceStartPending, 0},
        {"finish: /tmp/sv/quick: (pid 123) 0s, want down\n", SvAnswer::Ok, kServiceStopPending, 0},
        {"finish: /tmp/sv/quick: (pid 123) 0s\n", SvAnswer::Ok, kServiceStartPending, 0},
        {"fail: /tmp/sv/quick: runsv not running\n", SvAnswer::NotSupervised, 0, 0},
        {"warning: /tmp/sv/quick: unable to open supervise/ok: file does not exist\n", SvAnswer::NotSupervised, 0,
         0},
        {"warning: /tmp/sv/quick: unable to open supervise/ok: access denied\n", SvAnswer::AccessDenied, 0, 0},
        {"fail: /tmp/sv/quick: unable to change to service directory: file does not exist\n", SvAnswer::Missing,
         0, 0},
        {"", SvAnswer::Unknown, 0, 0},
        // Another service's line never counts for this one.
        {"run: /tmp/sv/other: (pid 5) 1s\n", SvAnswer::Unknown, 0, 0},
    };
    for (const SvCase& c : cases) {
        SvStatusInfo info = ParseSvStatus(c.output, kPath);
        EXPECT_EQ(info.answer, c.answer) << c.output;
        EXPECT_EQ(info.state, c.state) << c.output;
        EXPECT_EQ(info.processId, c.pid) << c.output;
    }
}

TEST(SvStatusParse, PathWithColonsAndBlanks) {
    // The path contains the same colon and blank that separate the fields, so it has to be matched
    // whole; cutting at the first colon would leave /srv/a.
    SvStatusInfo info = ParseSvStatus("run: /srv/a: b c: (pid 42) 1s\n", "/srv/a: b c");
    EXPECT_EQ(info.answer, SvAnswer::Ok);
    EXPECT_EQ(info.state, kServiceRunning);
    EXPECT_EQ(info.processId, 42u);
}

TEST(RunScriptParse, TheProgramItExecutes) {
    // The expected text is the program in quotes followed by its arguments, which get quotes when
    // they contain a blank. An exec with nothing but a redirection is passed over, chpst and env
    // are stripped with their options and assignments, and redirections and comments are dropped.
    // A cd is not applied: ./bin/fbguard stays relative.
    struct {
        const char* script;
        const char* expected;
    } cases[] = {
        {"#!/bin/sh\nexec /bin/sleep 1000\n", "\"/bin/sleep\" 1000"},
        {"#!/bin/sh\nexec 2>&1\nexec chpst -u korvi:korvi -e ./env /opt/korvi/bin/server --port 3050\n",
         "\"/opt/korvi/bin/server\" --port 3050"},
        {"#!/bin/sh\n# comment\ncd /opt/fb\nexec env -i HOME=/ ISC_USER=x ./bin/fbguard -forever >/dev/null\n",
         "\"./bin/fbguard\" -forever"},
        {"#!/bin/sh\nexec \"/opt/My Apps/srv\" 'a b' # trailing\n", "\"/opt/My Apps/srv\" \"a b\""},
        {"#!/bin/sh\ncd /opt/app\n/opt/app/run-me -x\n", "\"/opt/app/run-me\" -x"},
        {"#!/bin/sh\nFOO=1 /usr/bin/daemon -f\n", "\"/usr/bin/daemon\" -f"},
        {"#!/bin/sh\n", ""},
        {"\x7f" "ELF\x02\x01", "\"/srv/x/run\""},
    };
    // The second argument is the path of the run file. It matters for the row that begins with the
    // ELF mark, where the run file is itself the program and there is no script to read.
    for (const auto& c : cases)
        EXPECT_EQ(ParseRunScriptCommandLine(c.script, "/srv/x/run"), c.expected) << c.script;
}

TEST(ServiceNames, WhatMayNameAService) {
    for (const char* good : {"KorviServerSvc", "KorviOrmClientSvc_ORM_1", "Firebird Server", "a.b"})
        EXPECT_TRUE(IsValidServiceName(good)) << good;
    // Dots are fine inside a name, as in a.b, but not at its start or two in a row. A slash or ..
    // could lead to another folder, and a leading dash could be taken for an option.
    for (const char* bad : {"", "a/b", "..", "../etc", "a..b", ".hidden", "-x", "a\nb", "/abs"})
        EXPECT_FALSE(IsValidServiceName(bad)) << bad;
}

const char* kShowRunning =
    "LoadState=loaded\n"
    "ActiveState=active\n"
    "SubState=running\n"
    "FreezerState=running\n"
    "MainPID=812\n"
    "ExecStart={ path=/usr/sbin/fbguard ; argv[]=/usr/sbin/fbguard -pidfile /run/fb.pid -daemon ; "
    "ignore_errors=no ; start_time=[n/a] ; stop_time=[n/a] ; pid=0 ; code=(null) ; status=0/0 }\n"
    "FragmentPath=/etc/systemd/system/firebird.service\n";

TEST(SystemctlShowParse, RecordedOutput) {
    // A line splits at its first equals sign: the value of ExecStart contains several more, and
    // they must stay in it.
    auto props = ParseSystemctlShow(kShowRunning);
    EXPECT_EQ(props["FragmentPath"], "/etc/systemd/system/firebird.service");
    SystemdUnitStatus st = SystemdStatusFromShow(props);
    EXPECT_TRUE(st.loaded);
    EXPECT_EQ(st.state, kServiceRunning);
    EXPECT_EQ(st.processId, 812u);
    // The path field becomes the quoted program. argv[] repeats the program as its first word,
    // which is left out so that it does not appear twice.
    EXPECT_EQ(SystemdCommandLineFromExecStart(props["ExecStart"]),
              "\"/usr/sbin/fbguard\" -pidfile /run/fb.pid -daemon");
}

TEST(SystemctlShowParse, States) {
    // The freezer state refines an active unit: frozen is paused, while freezing and thawing are
    // the steps on the way there and back. Reloading counts as starting, and a failed unit as
    // stopped.
    struct {
        const char* active;
        const char* freezer;
        int state;
    } cases[] = {
        {"active", "running", kServiceRunning},       {"active", "frozen", kServicePaused},
        {"active", "freezing", kServicePausePending}, {"active", "thawing", kServiceContinuePending},
        {"reloading", "running", kServiceStartPending}, {"activating", "running", kServiceStartPending},
        {"deactivating", "running", kServiceStopPending}, {"inactive", "running", kServiceStopped},
        {"failed", "running", kServiceStopped},
    };
    for (const auto& c : cases) {
        std::string out = std::string("LoadState=loaded\nActiveState=") + c.active + "\nFreezerState=" + c.freezer +
                          "\nMainPID=0\n";
        EXPECT_EQ(SystemdStatusFromShow(ParseSystemctlShow(out)).state, c.state) << c.active << " " << c.freezer;
    }
    // ActiveState is inactive here and in the next check, so LoadState alone tells a missing unit
    // from a masked one.
    EXPECT_TRUE(SystemdStatusFromShow(ParseSystemctlShow("LoadState=not-found\nActiveState=inactive\n")).notFound);
    EXPECT_TRUE(SystemdStatusFromShow(ParseSystemctlShow("LoadState=masked\nActiveState=inactive\n")).masked);
    EXPECT_EQ(SystemdCommandLineFromExecStart(""), "");
}

TEST(SystemctlNames, UnitNames) {
    // The suffix is added only where it is missing, so a full unit name passes through unchanged.
    EXPECT_EQ(SystemdUnitName("KorviServerSvc"), "KorviServerSvc.service");
    EXPECT_EQ(SystemdUnitName("firebird3.0.service"), "firebird3.0.service");
    EXPECT_EQ(SystemdUnitName("getty@tty1.service"), "getty@tty1.service");
    // An empty result means the name was refused. Blanks are refused here, although
    // IsValidServiceName accepts them in "Firebird Server".
    for (const char* bad : {"", "a/b", "../x", "-h", ".x", "a b", "a;b"}) EXPECT_EQ(SystemdUnitName(bad), "") << bad;
}

TEST(SystemctlFailures, ErrorNumbers) {
    // systemctl explains its failures in words, so they are matched by phrase and turned into
    // Windows error numbers; the two wordings for missing rights give the same one.
    EXPECT_EQ(SystemctlFailureError("Failed to stop x.service: Access denied\n"), winerr::kAccessDenied);
    EXPECT_EQ(SystemctlFailureError("Failed to stop x.service: Interactive authentication required.\n"),
              winerr::kAccessDenied);
    EXPECT_EQ(SystemctlFailureError("Failed to start x.service: Unit x.service not found.\n"),
              winerr::kServiceDoesNotExist);
    EXPECT_EQ(SystemctlFailureError("Failed to start x.service: Unit x.service is masked.\n"),
              winerr::kServiceDisabled);
    // Two lines, as printed where systemd is not the init system. This is kept apart from a
    // missing service.
    EXPECT_EQ(SystemctlFailureError("System has not been booted with systemd as init system (PID 1). Can't operate.\n"
                                    "Failed to connect to bus: Host is down\n"),
              winerr::kDatabaseDoesNotExist);
    // Text that matches no known phrase still has to give an error.
    EXPECT_EQ(SystemctlFailureError("something else"), winerr::kGenFailure);
}

}  // namespace

namespace {

// Builds a binary record from hex digits. Blanks may stand between bytes to set the fields apart,
// but not inside one, because two digits are taken at a time. Zero bytes are kept, as the result
// is a std::string and not a C string.
std::string Record(const char* hex) {
    std::string out;
    for (const char* p = hex; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
        p += 2;
    }
    return out;
}

TEST(SuperviseStatusParse, RecordedRecords) {
    // The groups are the time of the last change, the pid, and four single bytes: paused, wanted
    // state (64 is the letter d for down, 75 is u for up), TERM sent, and run state. The pid is
    // little-endian: c3 55 00 00 is 0x55c3. With the run state 02 the service itself has ended, so
    // the pid is expected as 0 although the record still holds one.
    struct {
        const char* hex;
        int state;
        uint32_t pid;
    } cases[] = {
        // once: run, want down, no TERM
        {"400000006b20d34e2155ca64 c3550000 00 64 00 01", kServiceRunning, 0x55c3},
        {"400000006b20d34e2155ca64 c3550000 01 64 00 01", kServicePaused, 0x55c3},
        {"400000006b20d34e2155ca64 c3550000 00 64 01 01", kServiceStopPending, 0x55c3},
        {"400000006b20d34e2155ca64 c3550000 00 75 01 01", kServiceRunning, 0x55c3},  // wanted up after its TERM
        {"400000006b20d34f1d007dec 00000000 00 75 00 00", kServiceStartPending, 0},
        {"400000006b20d0880cd1af54 00000000 00 64 00 00", kServiceStopped, 0},
        {"400000006b20d0880cd1af54 10000000 00 64 00 02", kServiceStopPending, 0},
        {"400000006b20d0880cd1af54 10000000 00 75 00 02", kServiceStartPending, 0},
    };
    for (const auto& c : cases) {
        SvStatusInfo info = ParseSuperviseStatus(Record(c.hex));
        EXPECT_EQ(info.answer, SvAnswer::Ok) << c.hex;
        EXPECT_EQ(info.state, c.state) << c.hex;
        EXPECT_EQ(info.processId, c.pid) << c.hex;
    }
    // Running and wanted down without a TERM shown (started once, or a stop
    // taken and not yet ended) is marked for the handle to tell apart.
    EXPECT_TRUE(ParseSuperviseStatus(Record("400000006b20d34e2155ca64 c3550000 00 64 00 01")).runningWantedDown);
    // The same record with TERM sent, and then one wanted up, must not be marked. The text parser
    // has to draw the line in the same place.
    EXPECT_FALSE(ParseSuperviseStatus(Record("400000006b20d34e2155ca64 c3550000 00 64 01 01")).runningWantedDown);
    EXPECT_FALSE(ParseSuperviseStatus(Record("400000006b20d34e2155ca64 c3550000 00 75 00 01")).runningWantedDown);
    EXPECT_TRUE(ParseSvStatus("run: /tmp/sv/quick: (pid 9) 3s, want down\n", kPath).runningWantedDown);
    EXPECT_FALSE(ParseSvStatus("run: /tmp/sv/quick: (pid 9) 3s, want down, got TERM\n", kPath).runningWantedDown);
    // Cut off after 18 of its 20 bytes. A short record gives Unknown, not a state guessed from the
    // fields that are there.
    EXPECT_EQ(ParseSuperviseStatus(Record("400000006b20d0880cd1af54 00000000 00 64")).answer, SvAnswer::Unknown);
    EXPECT_EQ(ParseSuperviseStatus("").answer, SvAnswer::Unknown);
}

TEST(SuperviseStatusParse, ARunCountsOnlyOnceItHasStayedUp) {
    // Changed at Unix time 0x6b20d34e - 10 plus 0x2155ca64 ns (about 0.559 s).
    SvStatusInfo run = ParseSuperviseStatus(Record("400000006b20d34e2155ca64 c3550000 00 64 00 01"));
    // The time is a TAI64 label, 2^62 plus a count of seconds that runs 10 ahead of Unix time,
    // which is why 10 is taken off.
    const int64_t changed = 0x6b20d34e - 10;
    EXPECT_EQ(run.changedSec, changed);
    // A run has to last a full second before it counts. The change came 0.559 s into its second,
    // so the rows lie about 0.04, 0.94, 1.04 and 59.4 s after it: the first two are still
    // starting, the others running. In the last row the nanoseconds are below those of the change,
    // so comparing the two parts separately would go wrong.
    struct {
        int64_t sec;
        uint32_t nsec;
        int state;
    } cases[] = {
        {changed, 600'000'000, kServiceStartPending},
        {changed + 1, 500'000'000, kServiceStartPending},
        {changed + 1, 600'000'000, kServiceRunning},
        {changed + 60, 0, kServiceRunning},
    };
    for (const auto& c : cases) EXPECT_EQ(SettledRunitState(run, c.sec, c.nsec), c.state) << c.sec << "." << c.nsec;
    SvStatusInfo down = ParseSuperviseStatus(Record("400000006b20d0880cd1af54 00000000 00 64 00 00"));
    // The waiting time concerns a run; a service that is down comes back as stopped.
    EXPECT_EQ(SettledRunitState(down, changed, 0), kServiceStopped);
}

}  // namespace
