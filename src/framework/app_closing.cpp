#include "framework/app_closing.h"

#include <atomic>

namespace tresorio {
namespace {
std::atomic<bool> gClosing{false};
}

bool ApplicationClosing() { return gClosing.load(std::memory_order_relaxed); }
void SetApplicationClosing(bool closing) { gClosing.store(closing, std::memory_order_relaxed); }

}  // namespace tresorio
