// The CPUs of the process's affinity mask.
#include "platform/cpu_count.h"

#include <windows.h>

#include <algorithm>
#include <bitset>
#include <thread>

namespace tresorio {

unsigned UsableCpuCount() {
    DWORD_PTR process = 0, system = 0;
    unsigned cpus = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        cpus = static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    // A process spread over several processor groups reports a mask of 0.
    if (cpus == 0) cpus = std::thread::hardware_concurrency();
    return std::max(1u, cpus);
}

}  // namespace tresorio
