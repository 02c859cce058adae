// The compiler's name of a type, demangled by the C++ runtime: GCC names types
// the same way on Linux and for Windows (mingw-w64), and its runtime reads
// them back on both.
#include "platform/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace tresorio {

std::string TypeDisplayName(const std::type_info& type) {
    const char* mangled = type.name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

}  // namespace tresorio
