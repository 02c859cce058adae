// The Windows locale id and ANSI code page that stand for this system's
// locale, for the places where a version resource falls back to them.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_version_info.h"
#include "platform/text.h"

namespace tresorio {

namespace {

struct LanguageId {
    const char* language;
    uint32_t lcid;
};

// The primary locale of each language the product's files are likely to carry.
constexpr LanguageId kLanguages[] = {
    {"cs", 0x0405}, {"sk", 0x041B}, {"en", 0x0409}, {"de", 0x0407}, {"pl", 0x0415}, {"hu", 0x040E},
    {"fr", 0x040C}, {"it", 0x0410}, {"es", 0x0C0A}, {"ru", 0x0419}, {"uk", 0x0422},
};
constexpr uint32_t kEnglishUs = 0x0409;

}  // namespace

uint32_t UserDefaultLocaleId() {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        std::string language(v, std::strcspn(v, "_.@"));
        for (const LanguageId& l : kLanguages)
            if (language == l.language) return l.lcid;
        return kEnglishUs;  // "C", "POSIX" and languages without an entry
    }
    return kEnglishUs;
}

// This system works in UTF-8 where Windows would use the ANSI code page.
uint32_t AnsiCodePageId() { return static_cast<uint32_t>(SystemAnsiCodePage()); }

}  // namespace tresorio
