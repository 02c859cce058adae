// The C library of Windows (msvcrt) has no UTF-8 locale. The archive reader
// takes item names through the wide-character calls, which need no locale;
// the narrow calls then convert through the ANSI code page of Czech texts,
// which is the closest the C library offers.
//
// msvcrt's locale is the process's, not the thread's (it offers no
// per-thread locale), and changing it while another thread converts through
// it crashes the C library. So the scopes of all threads share one change:
// the first scope to open sets the code page, the last one to close puts the
// previous locale back, and nothing changes it in between.
#include "platform/utf8_locale.h"

#include <clocale>
#include <mutex>
#include <string>

namespace tresorio {

namespace {

// Process-wide state: the open scopes of every thread and the locale the
// first one replaced; guarded by its mutex.
struct TSharedLocaleChange {
    std::mutex mutex;
    int scopes = 0;
    bool changed = false;
    std::string previous;
};

TSharedLocaleChange& SharedLocaleChange() {
    static TSharedLocaleChange change;
    return change;
}

}  // namespace

ScopedUtf8Locale::ScopedUtf8Locale() {
    auto& shared = SharedLocaleChange();
    std::lock_guard lock(shared.mutex);
    if (shared.scopes++ > 0) return;
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    shared.previous = old ? old : "C";
    shared.changed = std::setlocale(LC_CTYPE, ".1250") != nullptr;
}

ScopedUtf8Locale::~ScopedUtf8Locale() {
    auto& shared = SharedLocaleChange();
    std::lock_guard lock(shared.mutex);
    if (--shared.scopes > 0 || !shared.changed) return;
    std::setlocale(LC_CTYPE, shared.previous.c_str());
    shared.changed = false;
}

}  // namespace tresorio
