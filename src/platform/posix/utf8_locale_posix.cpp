#include "platform/utf8_locale.h"

#include <locale.h>

namespace tresorio {

namespace {

// One UTF-8 character-type locale for the process, made on first use and
// never freed: threads only switch to it. Making and freeing locales on
// several threads at once goes through the C library's own locale cache.
locale_t Utf8Locale() {
    static const locale_t loc = [] {
        // Only the character type matters; the thread keeps everything else.
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (!made) made = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
        return made;
    }();
    return loc;
}

}  // namespace

ScopedUtf8Locale::ScopedUtf8Locale() {
    locale_t loc = Utf8Locale();
    if (!loc) return;
    fNew = loc;
    fOld = uselocale(loc);
}

ScopedUtf8Locale::~ScopedUtf8Locale() {
    if (fNew) uselocale(static_cast<locale_t>(fOld));
}

}  // namespace tresorio
