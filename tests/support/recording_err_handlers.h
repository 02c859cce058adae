// Error, info and log handlers for a TErr that record what they receive.
// The handlers are plain functions, so the records are process-wide: call
// RecordingErrHandlers::Reset() at the start of a test.
#pragma once
#include <string>
#include <vector>

#include "framework/err.h"

namespace tresorio::test {

struct RecordedError {
    int code;
    std::string text;
    bool getStrFromErr;
};

struct RecordedLog {
    int code;
    std::string text;
};

struct RecordingErrHandlers {
    static inline std::vector<RecordedError> errors;
    static inline std::vector<std::string> infos;
    static inline std::vector<RecordedLog> logs;

    static void Reset() {
        errors.clear();
        infos.clear();
        logs.clear();
    }
    static void OnError(Sender, int code, const std::string& msg, const std::string&, bool, bool fromErr) {
        errors.push_back({code, msg, fromErr});
    }
    static void OnInfo(Sender, const std::string& msg, const std::string&, const std::string&,
                       const std::string&) {
        infos.push_back(msg);
    }
    static void OnLog(Sender, int code, const std::string& what) { logs.push_back({code, what}); }
    // Connects `err` to these handlers.
    static void Attach(TErr& err) { err.AssignMessages(OnError, OnInfo, OnLog); }
};

}  // namespace tresorio::test
