// The temporary names TAtomicFile writes under, the same on every system:
// "." + the target's name + ".tresorio-tmp" + 8 random hex digits.
#pragma once
#include <string>

namespace tresorio::temp_names {

// The start of the temporary names of `name`. The name is shortened (by whole
// characters) so that the added parts keep within the 255 bytes a file name
// may have: a file the archive could hold must also come back.
std::string TempPrefix(const std::string& name);

// 8 random hex digits, from a generator of the calling thread.
std::string RandomSuffix();

// Whether `entry` is a temporary name made by TempPrefix (of `name`, or of
// any name when `name` is "").
bool IsTempNameOf(const std::string& entry, const std::string& name);

}  // namespace tresorio::temp_names
