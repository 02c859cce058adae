/*
 * Finds out whether another copy of the program runs and tells who started the first one.
 * CreateInstanceObjects takes a local and a global lock and opens a shared text block; the
 * questions asked later read these objects through gObjects. The block holds "name=value" pairs
 * separated by commas, which GetPairValue reads and SetPairValue edits. Before creation and after
 * closing, the answers are "not running" and empty values.
 */
#include "app/instance_objects.h"

#include <fmt/format.h>

#include <memory>

#include "framework/log.h"
#include "framework/log_time.h"
#include "platform/instance_lock.h"
#include "platform/last_error.h"
#include "platform/shared_block.h"
#include "platform/text.h"
#include "platform/user_name.h"

namespace tresorio {
namespace {

// A pointer can be null on its own: a failed lock or block is logged and the others are still
// used, so test the one you need.
struct InstanceObjects {
    std::unique_ptr<InstanceLock> local;
    std::unique_ptr<InstanceLock> global;
    std::unique_ptr<SharedBlock> info;
    std::string localError, globalError;  // why a lock is missing
};
// Made while the program starts, before any other thread runs.
std::unique_ptr<InstanceObjects> gObjects;

const char* const kMonthsGenitive[] = {"ledna",  "února", "března", "dubna",    "května",   "června",
                                       "července", "srpna", "září",   "října", "listopadu", "prosince"};

// The long date and long time of the Czech locale: "15. prosince 2026 5:29:10".
std::string LongDateTime(TDateTime now) {
    std::string ymd = FormatDateTimeQV("YYYYMMDDHHNNSS", now);
    // The stamp has fixed positions: in "20261215052910" the month is "12", which gives index (12
    // + 11) % 12 = 11, "prosince". The modulo keeps the index inside the table. stoi drops the
    // leading zero of day and hour, so "05" becomes 5.
    int month = std::stoi(ymd.substr(4, 2));
    return fmt::format("{}. {} {} {}:{}:{}", std::stoi(ymd.substr(6, 2)), kMonthsGenitive[(month + 11) % 12],
                       ymd.substr(0, 4), std::stoi(ymd.substr(8, 2)), ymd.substr(10, 2), ymd.substr(12, 2));
}

}  // namespace

// The first pair with the name wins. Only the first "=" divides a pair, so "a=x=y" gives "x=y" for
// "a". The value comes back untrimmed, and "" means either a missing name or an empty value.
std::string GetPairValue(const std::string& text, const std::string& name) {
    size_t start = 0;
    // A start equal to the size is still valid for substr; it yields the empty piece after a
    // trailing comma, and the loop ends there.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string pair = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t eq = pair.find('=');
        if (eq != std::string::npos && SameText(Trim(pair.substr(0, eq)), name)) return pair.substr(eq + 1);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return "";
}

// Replaces a pair where it stands, drops later pairs of the same name and appends a new one when
// there is none. Setting "A" to "9" turns "A=1,B=2,A=3" into "A=9,B=2", and "B=2" into "B=2,A=9".
// Pieces without "=" are carried over.
std::string SetPairValue(const std::string& text, const std::string& name, const std::string& value) {
    // Separators inside a value would split it into other pairs.
    std::string clean;
    for (char c : value) clean += (c == ',' || c == '\0') ? ' ' : c;
    std::string out;
    bool set = false;
    size_t start = 0;
    while (!text.empty() && start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string pair = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t eq = pair.find('=');
        if (eq != std::string::npos && SameText(Trim(pair.substr(0, eq)), name)) {
            if (!set) pair = name + "=" + clean;
            else pair.clear();
            set = true;
        }
        // Empty pieces are left out, both dropped duplicates and those between double commas, so
        // no stray separators build up.
        if (!pair.empty()) out += (out.empty() ? "" : ",") + pair;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (!set) out += (out.empty() ? "" : ",") + name + "=" + clean;
    return out;
}

// Reads the first 14 digits and ignores the milliseconds after them: "20261215052910123" becomes
// "15.12.2026 05:29:10". Text that is shorter or has another character among those 14 is returned
// unchanged.
std::string FirstRunExDisplay(const std::string& s) {
    if (s.size() < 14) return s;
    for (size_t i = 0; i < 14; ++i)
        if (s[i] < '0' || s[i] > '9') return s;
    return s.substr(6, 2) + "." + s.substr(4, 2) + "." + s.substr(0, 4) + " " + s.substr(8, 2) + ":" +
           s.substr(10, 2) + ":" + s.substr(12, 2);
}

std::string AlreadyRunningDetails(const std::string& blockText) {
    std::string details;
    std::string user = GetPairValue(blockText, "FirstRunUser");
    std::string ex = GetPairValue(blockText, "FirstRunEx");
    if (!user.empty()) details += "\r\nUživatel: " + user;
    if (!ex.empty()) details += "\r\nDatum: " + FirstRunExDisplay(ex);
    // The extra line end sets the details apart from the message they are appended to; with
    // nothing known the result stays empty.
    if (!details.empty()) details = "\r\n" + details;
    return details;
}

void CreateInstanceObjects(const std::string& name) {
    // The old objects are released first, so the new locks are not requested while this process
    // still holds earlier ones.
    CloseInstanceObjects();
    auto objects = std::make_unique<InstanceObjects>();
    std::string error;
    // Made before the log exists: a failure is kept and told again when the
    // lock is asked about.
    objects->local = InstanceLock::Acquire(TInstanceScope::isLocal, name, &objects->localError);
    if (!objects->local) GlobalLog(nullptr, 0, "Instance lock (local): " + objects->localError);
    objects->global = InstanceLock::Acquire(TInstanceScope::isGlobal, name, &objects->globalError);
    if (!objects->global) GlobalLog(nullptr, 0, "Instance lock (global): " + objects->globalError);
    objects->info = SharedBlock::Open(TInstanceScope::isGlobal, name, &error);
    if (!objects->info) GlobalLog(nullptr, 0, "Instance info block: " + error);
    // Has to come before the block is written, because SetInstanceInfoValue reaches the block
    // through gObjects.
    gObjects = std::move(objects);
    // The first copy on the machine writes the block. (Asking the global lock
    // rather than the block keeps two copies that start at the same moment
    // from both writing, or from neither doing so.)
    if (gObjects->info && gObjects->global && !gObjects->global->ExistedBefore()) {
        // Taken once, so that FirstRun and FirstRunEx name the same moment.
        TDateTime now = NowDateTime();
        SetInstanceInfoValue("FirstRunUser", CurrentUserName());
        SetLastErrorQV(0);
        SetInstanceInfoValue("FirstRun", LongDateTime(now));
        SetLastErrorQV(0);
        SetInstanceInfoValue("FirstRunEx", FormatDateTimeQV("YYYYMMDDHHNNSSZZZ", now));
        SetLastErrorQV(0);
    }
}

void CloseInstanceObjects() { gObjects.reset(); }

bool InstanceObjectsCreated() { return gObjects != nullptr; }

// Needs CreateInstanceObjects first; without it the answer is false. A true answer comes with
// details that can be appended to a message, though they are empty when the block is missing or
// names nobody.
bool CheckAlreadyRunning(bool global, std::string& details) {
    details.clear();
    if (!gObjects) return false;
    const InstanceLock* lock = global ? gObjects->global.get() : gObjects->local.get();
    if (!lock) {
        // Without the lock nobody can tell whether another copy runs: the
        // answer is "running" (two copies side by side would do harm), with
        // the reason.
        const std::string& why = global ? gObjects->globalError : gObjects->localError;
        GlobalLog(nullptr, 0, std::string("Instance lock (") + (global ? "global" : "local") + "): " + why);
        details = "\r\n\r\nNelze ověřit, zda program již neběží (zámek instance nelze vytvořit: " + why + ")";
        return true;
    }
    if (!lock->ExistedBefore()) return false;
    // The block is global and written by the first copy on the machine, so the details name that
    // copy even when the local lock was asked about.
    if (gObjects->info) details = AlreadyRunningDetails(gObjects->info->ReadText());
    return true;
}

// Unlike CheckAlreadyRunning, a missing lock counts here as no other copy.
bool OtherInstanceWasRunning() {
    if (!gObjects) return false;
    return (gObjects->local && gObjects->local->ExistedBefore()) ||
           (gObjects->global && gObjects->global->ExistedBefore());
}

std::string InstanceInfoValue(const std::string& name) {
    if (!gObjects || !gObjects->info) return "";
    return GetPairValue(gObjects->info->ReadText(), name);
}

// The whole text is read, changed and written back, so the other pairs survive. False means that
// there is no block or that the write failed.
bool SetInstanceInfoValue(const std::string& name, const std::string& value) {
    if (!gObjects || !gObjects->info) return false;
    return gObjects->info->WriteText(SetPairValue(gObjects->info->ReadText(), name, value));
}

}  // namespace tresorio
