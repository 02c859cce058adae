// The object that reports a log line or an error. Anything may report;
// an object that wants a name in the log implements TLogSender.
#pragma once
#include <string>

namespace tresorio {

class TLogSender {
public:
    virtual ~TLogSender() = default;
    // The name shown in log lines for this sender ("" for none).
    virtual std::string LogDescription() const = 0;
};

// A sender is borrowed, may be null, and is only asked for its name.
using Sender = const TLogSender*;

}  // namespace tresorio
