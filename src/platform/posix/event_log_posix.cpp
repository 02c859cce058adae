#include "platform/event_log.h"

#include <syslog.h>

namespace tresorio {

bool ReportSystemEvent(const std::string& source, TEventKind kind, const std::string& text) {
    const int priority = kind == TEventKind::ekError     ? LOG_ERR
                         : kind == TEventKind::ekWarning ? LOG_WARNING
                                                         : LOG_INFO;
    // syslog keeps the identity's pointer until the next openlog: the source
    // lives through the call, and closelog ends the connection it opened.
    openlog(source.c_str(), LOG_PID, LOG_USER);
    syslog(priority, "%s", text.c_str());
    closelog();
    // syslog tells no failure: a system without a log daemon drops the entry.
    return true;
}

}  // namespace tresorio
