// Starting external programs with an optional output pipe.
//
// A program is started directly (no shell, so no text of an argument can run
// a command), in this process's current folder, with this process's standard
// input, the inherited environment plus the caller's extra variables, and a
// clean signal state. With output capture its standard output and standard
// error share one pipe, as on Windows.
//
// A started program is never killed by us. Dropping the ChildProcess object of
// a program that still runs hands it to a background reaper, which keeps
// draining its output (so a later write does not kill it with a broken pipe)
// and collects its exit status when it ends, so it never stays a zombie. The
// reaper only ever waits for the children handed to it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/process_launcher_io.h"

namespace tresorio {

struct TProcessLaunchRequest {
    std::string program;                 // path of the executable, used as it is (no search)
    std::vector<std::string> arguments;  // the arguments after the program's own name
    // Added to the inherited environment; a name that exists there is replaced.
    std::vector<std::pair<std::string, std::string>> extraEnvironment;
    bool captureOutput = false;          // standard output + standard error into one pipe
    // How the program's first window shows (the Windows show-window value; 0
    // hidden, 1 normal) and whether it gets a console of its own. Programs
    // on POSIX have neither, so the POSIX launcher leaves both aside.
    uint32_t showWindow = 1;
    bool newConsole = false;
};

// What one wait step saw.
enum class TChildWait {
    cwEnded,          // the program has ended (its exit status is collected)
    cwOutputWaiting,  // output is waiting in the pipe
    cwTimedOut        // the step's time passed with neither
};

// One started program.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    virtual int ProcessId() const = 0;
    // Read end of the output pipe; kNoHandle without capture.
    virtual NativeHandle OutputHandle() const = 0;
    // Bytes waiting in the output pipe right now (0 without a pipe).
    virtual size_t OutputBytesWaiting() = 0;
    // True once the program has ended; never waits.
    virtual bool HasEnded() = 0;
    // The exit code once the program has ended: its own code, 128 + the signal
    // number when a signal ended it, 0xFFFFFFFF when its status was lost
    // (another part of the process collected it). 0 before it ends.
    virtual uint32_t ExitCode() const = 0;
    // Waits up to `maxMs` (through the injectable Clock) until the program ends
    // or output is waiting, whichever comes first. The same on every system:
    // the launchers differ only in the looks below.
    TChildWait WaitStep(uint32_t maxMs);

protected:
    // Data is waiting in the output pipe (a pipe closed without data does not
    // count, so a program that closed its output is simply waited for).
    virtual bool OutputReadable() = 0;
    // One slice of a wait step: sleeps `ms` on the injectable Clock. A system
    // may wait on the program itself instead while the system clock serves,
    // so that its end wakes the wait at once.
    virtual void WaitSlice(uint32_t ms);
};

// The launcher: one per process, replaceable for tests.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Starts the program. 0 on success (`child` set), else the system error
    // number (`child` empty): a missing file, no execute permission, not a
    // program, out of resources.
    virtual int Launch(const TProcessLaunchRequest& request, std::unique_ptr<ChildProcess>& child) = 0;
    // True when `program` names an existing file that is not a folder
    // (symbolic links followed).
    virtual bool ProgramFileExists(const std::string& program) = 0;
    // True when a process that we may inspect (normally one of this user's)
    // runs the executable `program`.
    virtual bool IsProgramRunning(const std::string& program) = 0;
};

// The platform's own launcher.
ProcessLauncher& SystemProcessLauncher();

// The launcher every start uses: the system's unless a test installed another.
ProcessLauncher& GetProcessLauncher();
// Process-wide state: the installed launcher; set only by a test's TScopedServices.
// Installs `launcher` (not owned) for the whole process; nullptr restores the system's.
void SetProcessLauncher(ProcessLauncher* launcher);
// The launcher SetProcessLauncher installed, nullptr while the system's serves.
ProcessLauncher* InstalledProcessLauncher();

}  // namespace tresorio
