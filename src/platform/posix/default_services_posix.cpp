// The platform's own registry store and service manager, made on first use
// when start-up or a test has installed none.
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/file_registry.h"
#include "platform/registry.h"
#include "platform/registry_export.h"
#include "platform/service_manager.h"

namespace tresorio {
namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

}  // namespace

std::unique_ptr<Registry> CreateDefaultRegistry() {
    return std::make_unique<FileRegistry>(DefaultRegistryDirectory());
}

std::unique_ptr<Registry> CreateRegistryStore(const std::string& dir) { return std::make_unique<FileRegistry>(dir); }

std::string RegistryEditorProgram(const std::string& programDir) { return programDir + "tresorio-regedit"; }

// One store serves both views: every key keeps its name.
std::string RegistryExportKeyName(const std::string& fullPath) { return fullPath; }

std::unique_ptr<ServiceManager> CreateServiceManager(const std::string& kind, const std::string& serviceDir) {
    std::string k = kind.empty() ? EnvOr("TRESORIO_SERVICE_MANAGER", "runit") : kind;
    if (k == "runit")
        return CreateRunitServiceManager(
            serviceDir.empty() ? EnvOr("TRESORIO_SERVICE_DIR", "/etc/service") : serviceDir);
    if (k == "systemd") return CreateSystemdServiceManager();
    return nullptr;
}

std::unique_ptr<ServiceManager> CreateDefaultServiceManager() {
    if (auto m = CreateServiceManager("", "")) return m;
    return CreateUnavailableServiceManager("unknown service manager \"" + EnvOr("TRESORIO_SERVICE_MANAGER", "") + "\"");
}

}  // namespace tresorio
