// Environment variables set for one test and put back as they were when the
// object goes away (an empty value removes the variable).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/system_info.h"

namespace tresorio::test {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(std::initializer_list<std::pair<std::string, std::string>> values) {
        for (const auto& [name, value] : values) Set(name, value);
    }
    ~ScopedEnvironment() {
        for (auto it = fSaved.rbegin(); it != fSaved.rend(); ++it) SetEnvironmentValue(it->first, it->second);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void Set(const std::string& name, const std::string& value) {
        fSaved.emplace_back(name, EnvironmentValue(name));
        SetEnvironmentValue(name, value);
    }

private:
    std::vector<std::pair<std::string, std::string>> fSaved;
};

}  // namespace tresorio::test
