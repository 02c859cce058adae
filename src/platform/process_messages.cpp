/*
 * Calls an optional process-wide hook. It is loaded once, so clearing it meanwhile cannot cause a
 * null call.
 */
#include "platform/process_messages.h"

#include <atomic>

namespace tresorio {
namespace {
std::atomic<ProcessMessagesHook> gHook{nullptr};
}

void ProcessMessages() {
    if (auto hook = gHook.load(std::memory_order_acquire)) hook();
}

void SetProcessMessagesHook(ProcessMessagesHook hook) { gHook.store(hook, std::memory_order_release); }

}  // namespace tresorio
