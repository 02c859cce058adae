// A long action of the program (a backup, a restore, a check of a backup):
// one object made for one run from an immutable request and handed one
// TOperation (cancel source, progress sink, questions). Its phases are its
// own methods; Run answers one result, done, failed or cancelled, with the
// reasons in the installation's TErr, which the front end shows. Exceptions
// never leave it, and no window or front end writes into it: the window
// runs it on its worker thread, tresorio-cli on its main thread.
#pragma once
#include <string>

#include "app/korvi_tresorio.h"
#include "framework/operation.h"

namespace tresorio {

class TJob {
public:
    // `installation` is what discovery found; the job reads it and writes
    // its lines to its pane. The installed version now is the one the
    // services are started for afterwards unless the job found another.
    TJob(TKorviTresorio& installation, const TOperation& operation);
    virtual ~TJob() = default;
    TJob(const TJob&) = delete;
    TJob& operator=(const TJob&) = delete;

    // Runs the job once: a cancel of the previous action is forgotten (the
    // closing flag stays), then its phases. An exception that escapes a
    // phase is recorded in the TErr and fails the job. How it ended goes to
    // the system's event log (action_outcome.h) when it names a subject.
    TOpResult Run();

protected:
    virtual TOpResult Work() = 0;
    // What the event log's entry names once the job ran: the action and its
    // file ("" writes no entry).
    virtual std::string OutcomeSubject() const = 0;

    void AddLogLine(const std::string& text) { fInst.AddLogLine(text); }
    // A line that says why the job does not end well; the first is the
    // reason the event log's entry gives when the TErr holds none.
    void AddFailureLine(const std::string& text);
    void AppendToLastLogLine(const std::string& word) { fInst.AppendToLastLogLine(word); }
    TErr& Err() { return fInst.ErrLink(); }
    // Who the job's dialogs and log lines belong to.
    Sender Owner() const { return &fInst; }
    // The operator cancelled, or the program is closing.
    bool StopRequested() const { return fOp.StopRequested(); }
    // The job's cancel source, to hand to each wait (one nobody raises when
    // the job was given none).
    const TCancelSource& Cancel() const { return fOp.cancel ? *fOp.cancel : NeverCancelled(); }
    // Whether the cancel source was raised, whatever scope the caller runs in.
    bool CancelWasRaised() const;
    // A phase that did not finish: cancelled when the cancel source was
    // raised, else failed.
    TOpResult NotDone() const { return CancelWasRaised() ? TOpResult::orCancelled : TOpResult::orFailed; }
    // The product's services stopped before the job touches anything: done,
    // else "Nelze zastavit služby Korvi." and not done.
    TOpResult StopServices();
    // The closing line of an action and its result: "Dokončeno.", else
    // "Přerušeno uživatelem." for a cancel when `sayCancelled`, else
    // "Chyba při provádění.". A job that did not finish after a cancel was
    // raised counts as cancelled.
    TOpResult Close(TOpResult result, bool sayCancelled);

    TKorviTresorio& fInst;
    const TOperation fOp;
    const std::string fStartingVersion;  // the installed version when the job was made

private:
    std::string fFailure;  // the first line of AddFailureLine
};

}  // namespace tresorio
