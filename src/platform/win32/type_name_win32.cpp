// The compiler's own name of a type, readable as it is: the names this
// program shows are those of its exception classes.
#include "platform/type_name.h"

#include <string_view>

namespace tresorio {
namespace {

// Reads one name of the Itanium mangling ("N3std13runtime_errorE" or
// "St13runtime_error") into "std::runtime_error"; false for anything else.
bool ReadNestedName(std::string_view m, std::string& out) {
    if (m.rfind("St", 0) == 0) {
        out = "std::";
        m.remove_prefix(2);
    } else if (m.rfind("N", 0) == 0 && !m.empty() && m.back() == 'E') {
        m = m.substr(1, m.size() - 2);
        if (m.rfind("St", 0) == 0) {
            out = "std::";
            m.remove_prefix(2);
        }
    }
    bool any = false;
    while (!m.empty()) {
        size_t digits = 0;
        while (digits < m.size() && m[digits] >= '0' && m[digits] <= '9') ++digits;
        if (digits == 0) return false;
        const size_t len = std::stoul(std::string(m.substr(0, digits)));
        if (len > m.size() - digits) return false;
        if (any) out += "::";
        out += m.substr(digits, len);
        m.remove_prefix(digits + len);
        any = true;
    }
    return any;
}

}  // namespace

std::string TypeDisplayName(const std::type_info& type) {
    const char* mangled = type.name();
    std::string readable;
    if (mangled && ReadNestedName(mangled, readable)) return readable;
    return mangled ? mangled : "";
}

}  // namespace tresorio
