// The product's own Firebird server service ("FirebirdServerKorviInstance"):
// which Firebird generation a product version needs, and replacing the
// installed instance service with the one of the other generation through
// the product's service installer (instsvc).
#pragma once
#include <functional>
#include <string>

#include "framework/err.h"

namespace tresorio {

// 0 for an empty version, 1 below 5.0.0.0 (Firebird 2.5), 2 from it (Firebird 3.0).
int FirebirdVersionClass(const std::string& versionText);

// Installs the instance service from the tool folder of `targetClass`
// ("Firebird/bin/" for 1, "Firebird/30/" for 2, below `productFolder`) and
// starts it; true when it now runs from there. `logProc` receives every step.
bool SwitchFirebirdInstance(TErr* err, const std::string& productFolder, int targetClass,
                            const std::function<void(const std::string&)>& logProc);

}  // namespace tresorio
