// The C library of Windows (msvcrt) has no UTF-8 locale. The archive reader
// takes item names through the wide-character calls, which need no locale;
// the narrow calls then convert through the ANSI code page of Czech texts,
// which is the closest the C library offers.
#include "platform/utf8_locale.h"

#include <clocale>
#include <string>

namespace tresorio {

ScopedUtf8Locale::ScopedUtf8Locale() {
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    fOld = new std::string(old ? old : "C");
    if (std::setlocale(LC_CTYPE, ".1250")) fNew = fOld;
}

ScopedUtf8Locale::~ScopedUtf8Locale() {
    auto* old = static_cast<std::string*>(fOld);
    if (fNew) std::setlocale(LC_CTYPE, old->c_str());
    delete old;
}

}  // namespace tresorio
