// The system's own log of what programs did, where a shop's monitoring looks
// for a scheduled backup that failed: on Windows the Application event log,
// on POSIX syslog (the journal where systemd runs), under a source name.
#pragma once
#include <string>

namespace tresorio {

enum class TEventKind { ekInformation, ekWarning, ekError };

// Writes `text` as one entry of `kind` under `source`. False when the system
// refused it, the reason in the last error (GetLastErrorQV). On Windows the
// entry carries the number of the source's message for its kind, whose text
// is the entry's text alone (the message table built into tresorio-cli.exe,
// which the installer names as the source's EventMessageFile).
bool ReportSystemEvent(const std::string& source, TEventKind kind, const std::string& text);

}  // namespace tresorio
