// Text resources compiled into the framework library (the files under
// resources/, embedded at build time).
#pragma once
#include <string_view>

namespace tresorio {

// The bytes of the resource `name` ("QVERRORS", "QVAPPERRORS"); empty when
// there is no such resource.
std::string_view BuiltInResourceText(std::string_view name);

}  // namespace tresorio
