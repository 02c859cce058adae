// The readable name of a C++ type ("std::runtime_error"), as the log and the
// error texts show an exception's class.
#pragma once
#include <string>
#include <typeinfo>

namespace tresorio {

// The demangled name; the compiler's own name when it cannot be demangled.
std::string TypeDisplayName(const std::type_info& type);

}  // namespace tresorio
