#include "platform/event_log.h"

#include "event_messages.h"  // made from event_messages.mc by the build
#include "platform/win32/wide.h"

namespace tresorio {

namespace {

struct TEventType {
    WORD type;
    DWORD message;
};

TEventType TypeOf(TEventKind kind) {
    switch (kind) {
    case TEventKind::ekError: return {EVENTLOG_ERROR_TYPE, MSG_TRESORIO_ERROR};
    case TEventKind::ekWarning: return {EVENTLOG_WARNING_TYPE, MSG_TRESORIO_WARNING};
    case TEventKind::ekInformation: break;
    }
    return {EVENTLOG_INFORMATION_TYPE, MSG_TRESORIO_INFORMATION};
}

}  // namespace

bool ReportSystemEvent(const std::string& source, TEventKind kind, const std::string& text) {
    // An unregistered source is accepted too; Event Viewer then shows the
    // text without the message table.
    HANDLE log = RegisterEventSourceW(nullptr, Wide(source).c_str());
    if (!log) return false;
    const std::wstring wide = Wide(text);
    const wchar_t* strings[] = {wide.c_str()};
    const TEventType t = TypeOf(kind);
    const BOOL written = ReportEventW(log, t.type, 0, t.message, nullptr, 1, 0, strings, nullptr);
    const DWORD error = written ? ERROR_SUCCESS : GetLastError();
    DeregisterEventSource(log);
    SetLastError(error);
    return written;
}

}  // namespace tresorio
