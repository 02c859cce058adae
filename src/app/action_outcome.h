// How an action ended, written where a shop's monitoring reads it: one entry
// in the system's event log under the source "Tresorio" per action, from both
// programs, as the action's job returns (TJob::Run). A scheduled backup that
// failed is then seen there, not only in the log file.
#pragma once
#include <functional>
#include <string>

#include "framework/operation.h"
#include "platform/event_log.h"

namespace tresorio {

class TErr;

// The source the installer registers (with the message table of tresorio-cli.exe).
inline const char* const kEventSource = "Tresorio";

// The closing lines of an action in its pane, which the entry repeats.
inline const char* const kActionDoneText = "Dokončeno.";
inline const char* const kActionCancelledText = "Přerušeno uživatelem.";
inline const char* const kActionFailedText = "Chyba při provádění.";

// What an entry names: the action, and its file in quotes when there is one.
std::string ActionSubject(const std::string& action, const std::string& file);

struct TActionOutcome {
    TEventKind kind = TEventKind::ekInformation;
    std::string text;
};

// The entry for an action: `subject` names it (the action and its file), the
// result says how it ended, `firstReason` why it did not end well ("" for
// none). Done is information, or a warning when a reason was recorded all the
// same (the services did not start again, say); cancelled a warning; failed
// an error with its first reason.
TActionOutcome ActionOutcome(const std::string& subject, TOpResult result, const std::string& firstReason);

// Where the entries go: the system's event log unless a test puts its own
// receiver in (an empty one puts the event log back).
using TOutcomeReceiver = std::function<void(const TActionOutcome&)>;
void SetActionOutcomeReceiver(TOutcomeReceiver receiver);

// Writes one entry (to the receiver a test put in, else the event log); a
// refused write is logged with the system's reason.
void ReportEvent(const TActionOutcome& entry);

// Writes the entry of an action that ended, its reason the first line of what
// `err` collected (the first line its box shows), else `ownReason`; a refused write is logged with the system's
// reason, and the action's result stays as it was.
void ReportActionOutcome(const std::string& subject, TOpResult result, const TErr& err,
                         const std::string& ownReason = "");

}  // namespace tresorio
