// What a long operation (a backup, a restore, a service sequence, a gbak
// run) gets from whoever started it, and how it reports back:
//
// - a cancel source it tests between its steps; the Cancel button, Ctrl+C in
//   tresorio-cli and closing the window raise it, from any thread;
// - a progress sink for position, total and text;
// - the questions it may ask (retry, skip or stop a file; yes or no), which the
//   caller answers: the window by asking the operator, tresorio-cli with the
//   default answers;
// - its result: done, failed or cancelled, the reasons in the caller's TErr.
//
// The older calls of the framework (GlobalProgress, ApplicationClosing, the
// dialog functions) are adapters over the process-wide instances below, so
// code written against either sees the same cancel and the same receiver.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "framework/sender.h"

namespace tresorio {

// 1 done, 0 failed, -1 cancelled: the result every operation returns.
enum class TOpResult : int { orDone = 1, orFailed = 0, orCancelled = -1 };
constexpr int ToInt(TOpResult r) { return static_cast<int>(r); }

// Two flags: the cancel of the running action (the Cancel button) and the
// application's closing flag (the window is going away). Ctrl+C in
// tresorio-cli raises both; closing the window raises the closing flag only.
// The cancel belongs to one action and is reset when the next one starts;
// the closing flag stays up until the program ends.
class TCancelSource {
public:
    TCancelSource() = default;
    TCancelSource(const TCancelSource&) = delete;
    TCancelSource& operator=(const TCancelSource&) = delete;

    void RequestCancel();   // the Cancel button
    void RequestClosing();  // closing the window, confirmed
    void Interrupt();       // Ctrl+C: both
    // Forgets a cancel (the next action starts afresh); the closing flag stays.
    void ResetCancel();
    // Takes the closing flag down again (a test).
    void ResetClosing();
    // Both flags down (a test, or the start of a run).
    void Reset();

    // The flags as raised, whatever scope the caller runs in.
    bool CancelRaised() const;
    bool ClosingRaised() const;

    // What the work asks: stop now? False on a thread that runs in a
    // TIgnoreCancelScope.
    bool StopRequested() const;
    // The closing flag as the work sees it (false inside a TIgnoreCancelScope).
    bool Closing() const;

private:
    std::atomic<bool> fCancel{false};
    std::atomic<bool> fClosing{false};
};

// Process-wide state: per thread, the depth of the TIgnoreCancelScopes it is inside.
// While alive, the calling thread sees no cancellation: the work it runs goes
// to its end however the action is stopped. Used for starting the services
// again after a backup or restore. Scopes nest.
class TIgnoreCancelScope {
public:
    TIgnoreCancelScope();
    ~TIgnoreCancelScope();
    TIgnoreCancelScope(const TIgnoreCancelScope&) = delete;
    TIgnoreCancelScope& operator=(const TIgnoreCancelScope&) = delete;
};
// True on a thread inside a TIgnoreCancelScope.
bool CancelIgnored();

// While alive, the calling thread runs work that a cancel may cut (a job);
// its TIgnoreCancelScopes mark the steps that must not be cut. Scopes nest.
class TCancellableWorkScope {
public:
    TCancellableWorkScope();
    ~TCancellableWorkScope();
    TCancellableWorkScope(const TCancellableWorkScope&) = delete;
    TCancellableWorkScope& operator=(const TCancellableWorkScope&) = delete;
};
// Whether what runs now can be cut: a thread is inside a
// TCancellableWorkScope and outside every TIgnoreCancelScope.
bool CancelPossible();
// Process-wide state: the one listener told of each change of CancelPossible()
// (the new value, on the thread of the work that changed it); set by the
// window that shows "Zrušit", nullptr removes it.
void SetCancelPossibleListener(std::function<void(bool possible)> listener);

// Where an operation reports how far it is. Total < 0: unknown (a running
// indicator); position and total in the operation's own unit (bytes, files,
// milliseconds). An empty text leaves the text shown.
class TProgressSink {
public:
    virtual ~TProgressSink() = default;
    virtual void Progress(int64_t position, int64_t total, const std::string& text) = 0;
};

// A file the operation cannot read or write: try it again, skip it, or stop
// the whole operation.
enum class TProblemAnswer { qaRetry, qaSkip, qaStop };

struct TFileProblem {
    const void* owner = nullptr;  // the window the question belongs to, if any
    std::string problem;          // "Nelze číst soubor " + name
    std::string skipQuestion;     // the confirmation before skipping
    std::string stopQuestion;     // the confirmation before stopping
    Sender sender = nullptr;      // who asks (named in the log of the confirmations)
};

// The questions an operation may ask; the caller supplies the answers.
class TQuestions {
public:
    virtual ~TQuestions() = default;
    virtual TProblemAnswer FileProblem(const TFileProblem& problem) = 0;
    // A yes/no question; `defaultYes` is the answer when nobody can answer.
    virtual bool YesNo(Sender sender, const std::string& text, bool defaultYes, const std::string& title = "") = 0;
    // Whether someone is there to answer. A run nobody watches (tresorio-cli,
    // a scheduler) answers every question with its default, so a file
    // problem would read as the operator's stop: such a run turns the
    // problem into an error with its reason instead.
    virtual bool CanAsk() const { return true; }
};

// The three things an operation is handed. Every member is borrowed.
struct TOperation {
    TCancelSource* cancel = nullptr;
    TProgressSink* progress = nullptr;
    TQuestions* questions = nullptr;

    bool StopRequested() const { return cancel && cancel->StopRequested(); }
    void Progress(int64_t position, int64_t total, const std::string& text) const {
        if (progress) progress->Progress(position, total, text);
    }
};

// The process-wide cancel source: what ApplicationClosing() and the answers of
// GlobalProgress read, and what the Cancel button, Ctrl+C and the window's
// close raise.
// Process-wide state: the one cancel source of the process, for its whole life; raised by the
// window's Zrušit, Ctrl+C and a confirmed close, reset by each job's start.
TCancelSource& ProcessCancel();

// A cancel source nobody raises: for the waits of work that no job runs
// (a tool, a test) and that is never cut.
const TCancelSource& NeverCancelled();

// The process-wide progress sink: a thin adapter that reports through
// GlobalProgress (positions beyond 32 bits scaled down); it lives with
// GlobalProgress in progress.cpp.
TProgressSink& ProcessProgress();

// The questions through the dialog functions: the file problem as the
// platform message box "problem\r\n\r\nOpakovat?" with Yes, No and Cancel
// (a box that cannot be shown answers Cancel), No confirmed by the skip
// question, Cancel by the stop question, either refused meaning "try again";
// yes/no through MsgBoxYN. It can ask while a handler shows the platform
// message box (the window's); without one every answer is automatic.
TQuestions& DialogQuestions();

// The operation the framework's own calls stand for: the process cancel, the
// process progress and the dialog questions.
TOperation ProcessOperation();

}  // namespace tresorio
