// Linked into every Windows test program (never into a shipped one): the
// test programs run side by side in one Wine prefix, and TRESORIO_LOCK_DIR
// gives each its own single-instance objects.
#include "platform/instance_lock.h"

namespace {
const bool kInstalled = (tresorio::SetInstanceNamesFromEnvironment(true), true);
}  // namespace
