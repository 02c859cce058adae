// The one progress call of long operations. Position >= 0 sets the position;
// negative positions are commands (-1 advance, -2 keep, -9 visible?, -10
// stopped?, ...). Answers true to go on, false to stop.
//
// The call goes to whichever receiver registered last (the main window's
// progress object or the stand-alone progress window). With no receiver, while
// the application is terminating or while progress is suppressed, every call
// answers true ("go on"), except the queries -9 and -10, which answer false.
// With a receiver, the process-wide cancel source (framework/operation.h)
// answers too: while it asks to stop, the calls answer "stop" and -10 answers
// true; -11 raises its cancel and -3 and -8 take it down; inside a
// TIgnoreCancelScope every call answers "go on".
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "framework/sender.h"

namespace tresorio {

enum TProgressAbort { paNoChange = 0, paEnabled = 1, paDisabled = 2 };

// Position codes and commands.
enum TProgressCode : int {
    pcAdvance = -1,
    pcKeep = -2,
    pcClearStop = -3,
    pcHideStop = -4,
    pcShowStop = -5,
    pcReset = -6,
    pcEnableForm = -7,
    pcClearStopShowForm = -8,
    pcQueryVisible = -9,
    pcQueryStopped = -10,
    pcRequestStop = -11,
    pcSetPrefix = -12,
    pcSetSuffix = -13,
    pcHide = -14,
    pcHideKeepTaskBar = -15,
    pcQueryDisableOthers = -16,
    pcSetDisableOthers = -17,
    pcRepaint = -18,
};

// Maximum values: >= 0 sets it, -1 switches to the running indicator, below -1
// keeps it. The text "@" keeps the current text.
constexpr int kProgressRunningMax = -1;
constexpr int kProgressKeepMax = -2;
inline const char* const kProgressKeepText = "@";

bool GlobalProgress(int position, int max, const std::string& text, TProgressAbort abort = paNoChange);
bool GlobalProgressStopped();
bool GlobalProgressHide(bool keepTaskBar = false);

// What GlobalProgress talks to.
class TProgressReceiver {
public:
    virtual ~TProgressReceiver() = default;
    virtual bool ShowPB(Sender sender, int position, TProgressAbort abort, const std::string& text, int max) = 0;
};

// Process-wide state: the registered receiver, the calls in flight on it, the suppression
// count and the terminating flag; set by the front end's start and shutdown.
// Registers the receiver (not owned); nullptr leaves progress unwatched. The
// owner unregisters it before it goes away; unregistering waits for calls
// that other threads are making on it.
void SetProgressReceiver(TProgressReceiver* receiver);
// Registers a receiver shared with its owner: a call in flight keeps it alive.
// What a window registers when the work runs on another thread.
void SetProgressReceiver(std::shared_ptr<TProgressReceiver> receiver);
TProgressReceiver* ProgressReceiver();
// The same, shared: held, it keeps a receiver registered by shared_ptr alive
// (a borrowed one is only as alive as its owner keeps it).
std::shared_ptr<TProgressReceiver> SharedProgressReceiver();
// A receiver that is going away unregisters itself only if it is still the one.
void UnregisterProgressReceiver(TProgressReceiver* receiver);

// While suppressed, GlobalProgress does not reach the receiver (nests).
void SuppressProgress();
void ResumeProgress();

// Set by the shutdown once the windows are gone: progress calls no longer
// reach a receiver. The receivers themselves also count ApplicationClosing()
// as a stop request.
void SetApplicationTerminating(bool terminating);
bool ApplicationTerminating();

// The progress callback of long operations: the arguments and the answer of
// GlobalProgress (true = go on, false = stop), plus the sender.
using TOnProgress = std::function<bool(Sender sender, int position, int max, const std::string& text,
                                       TProgressAbort abort)>;
// A callback that receives one text: the file being looked at, or a line of
// what a walk did.
using TQVEventPStringObj = std::function<void(const std::string& text)>;

}  // namespace tresorio
