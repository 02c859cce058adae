/*
 * Builds and recognises temporary file names. A full name is TempPrefix followed by RandomSuffix,
 * and IsTempNameOf rebuilds the same prefix to compare, so the mark, the digit count and the
 * shortening rule must stay in step across all three.
 */
#include "platform/temp_names.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

namespace tresorio::temp_names {
namespace {
constexpr const char* kTempMark = ".tresorio-tmp";
constexpr size_t kRandomDigits = 8;
}  // namespace

std::string TempPrefix(const std::string& name) {
    std::string base = name;
    constexpr size_t kKeep = 200;
    if (base.size() > kKeep) {
        // base[cut] is the first byte dropped. While it is a UTF-8 continuation byte the cut moves
        // back, so 199 ASCII letters and a two-byte letter are cut to 199 bytes, not in
        // mid-letter.
        size_t cut = kKeep;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    return "." + base + kTempMark;
}

std::string RandomSuffix() {
    // The clock and the thread mixed in, so that two threads never share a
    // sequence even where the system's random device is weak.
    thread_local std::mt19937_64 rng{(static_cast<uint64_t>(std::random_device{}()) << 32) ^
                                     std::random_device{}() ^
                                     static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                     std::hash<std::thread::id>{}(std::this_thread::get_id())};
    static const char kHex[] = "0123456789abcdef";
    uint64_t v = rng();
    std::string s(kRandomDigits, '0');
    // Each digit takes four bits, lowest first, so 32 of the 64 random bits are used.
    for (size_t i = 0; i < kRandomDigits; ++i) s[i] = kHex[(v >> (4 * i)) & 15];
    return s;
}

bool IsTempNameOf(const std::string& entry, const std::string& name) {
    if (!name.empty()) {
        const std::string prefix = TempPrefix(name);
        return entry.size() == prefix.size() + kRandomDigits && entry.compare(0, prefix.size(), prefix) == 0;
    }
    // The last mark counts, because the target's own name may contain the same text.
    const size_t mark = entry.rfind(kTempMark);
    return entry.size() > 1 && entry[0] == '.' && mark != std::string::npos &&
           entry.size() == mark + std::strlen(kTempMark) + kRandomDigits;
}

}  // namespace tresorio::temp_names
