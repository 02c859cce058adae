// The calling thread's system id, as it appears in log line prefixes.
#pragma once
#include <cstdint>

namespace tresorio {

uint32_t CurrentThreadIdQV();

}  // namespace tresorio
