#include "platform/utf8_locale.h"

#include <locale.h>

namespace tresorio {

ScopedUtf8Locale::ScopedUtf8Locale() {
    // Only the character type matters; the thread keeps everything else.
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!loc) loc = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    if (!loc) return;
    fNew = loc;
    fOld = uselocale(loc);
}

ScopedUtf8Locale::~ScopedUtf8Locale() {
    if (!fNew) return;
    uselocale(static_cast<locale_t>(fOld));
    freelocale(static_cast<locale_t>(fNew));
}

}  // namespace tresorio
