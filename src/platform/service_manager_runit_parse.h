// Reading what runit tells about a service: the output of `sv status` and
// `sv <command>`, and the run script. Pure functions, tested against recorded
// output.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tresorio {

// What `sv` said about one service.
enum class SvAnswer {
    Ok,             // a status line was read
    NotSupervised,  // runsv does not run for the folder (yet)
    AccessDenied,   // the supervise folder is not ours to read or write
    Missing,        // the service folder does not exist
    Unknown,        // anything else
};

struct SvStatusInfo {
    SvAnswer answer = SvAnswer::Unknown;
    int state = 0;           // ServiceStateValue when answer is Ok
    uint32_t processId = 0;  // the supervised process, 0 when down
    // When runsv last changed the state (from supervise/status), in Unix
    // seconds and nanoseconds; 0 when unknown.
    int64_t changedSec = 0;
    uint32_t changedNsec = 0;
    // Running and wanted down without a TERM seen: a service started once
    // ("sv once"), or a stop runsv has taken but the service has not yet
    // ended (runsv does not always show the TERM). The handle tells them
    // apart by the service's "down" file.
    bool runningWantedDown = false;
};

// runsv reports "run" the moment it has forked the service, so a service that
// ends at once would look started. Like a Windows service that must report
// itself running, a service counts as running only once it has stayed up this
// long; until then its state reads as start pending.
inline constexpr int64_t kRunitSettleMs = 1000;

// The state a status query answers: a "run" younger than kRunitSettleMs is
// still start pending. `nowSec`/`nowNsec` is the
// current Unix time.
int SettledRunitState(const SvStatusInfo& info, int64_t nowSec, uint32_t nowNsec);

// Parses the output of `sv status SERVICEPATH`, e.g.
//   "run: /srv/x: (pid 123) 5s, normally down, want down, got TERM"
// run + want down + got TERM = stop pending, run + paused = paused, other run
// (also one wanted up again after its TERM) = running;
// down + want up = start pending, other down = stopped; finish = stop
// pending, or start pending when runsv will start it again.
SvStatusInfo ParseSvStatus(std::string_view output, std::string_view servicePath);

// Parses supervise/status, the 20-byte record runsv keeps (what sv status
// reads): TAI64N time, pid (4 bytes, little-endian), paused flag, want ('u'
// or 'd'), got-TERM flag, state (0 down, 1 run, 2 finish). States as above.
// Answer Unknown when the record is not 20 bytes long.
SvStatusInfo ParseSuperviseStatus(std::string_view record);

// Classifies the output of a failed sv command (same phrases as above).
SvAnswer ClassifySvFailure(std::string_view output);

// The program a run script executes, as a command line with the program in
// double quotes: the last "exec" line that runs something (redirection-only
// lines such as "exec 2>&1" are skipped), else the last command line; runit's
// own wrappers chpst and env in front of the program are skipped. A file that
// is no shell script (no "#!" line) is itself the program: runFilePath quoted.
std::string ParseRunScriptCommandLine(std::string_view script, const std::string& runFilePath);

}  // namespace tresorio
