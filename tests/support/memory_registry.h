// A registry held in memory, for tests of code that reads and writes the
// registry. Install it for a test with ScopedMemoryRegistry.
#pragma once
#include <map>
#include <mutex>

#include "framework/services.h"
#include "platform/registry.h"
#include "platform/registry_hive.h"

namespace tresorio::test {

// Keeps one hive per root in a map, created empty when a root is first asked for, so even a read
// may change the map and needs the lock. Each operation holds fMutex throughout and copies its
// results out, so callers get no pointer into a hive. The view argument is ignored: a key written
// under one view is found under the others.
class MemoryRegistry : public Registry {
public:
    bool KeyExists(TRegRoot root, const std::string& subKey, TRegView = TRegView::rvDefault) override {
        std::lock_guard<std::mutex> l(fMutex);
        return fHives[root].FindKey(subKey) != nullptr;
    }
    bool CreateKey(TRegRoot root, const std::string& subKey, TRegView = TRegView::rvDefault) override {
        std::lock_guard<std::mutex> l(fMutex);
        ++writes;
        fHives[root].CreateKey(subKey);
        return true;
    }
    bool DeleteKey(TRegRoot root, const std::string& subKey, TRegView = TRegView::rvDefault) override {
        std::lock_guard<std::mutex> l(fMutex);
        // Counts the call, and the result is true, whether or not the key was there.
        ++writes;
        fHives[root].DeleteKey(subKey);
        return true;
    }
    bool ReadValue(TRegRoot root, const std::string& subKey, const std::string& name, TRegValue& value,
                   TRegView = TRegView::rvDefault) override {
        std::lock_guard<std::mutex> l(fMutex);
        const TRegHive::Key* k = fHives[root].FindKey(subKey);
        const TRegValue* v = k ? k->FindValue(name) : nullptr;
        // A missing key and a missing value look alike to the caller, and value keeps what it
        // held.
        if (!v) return false;
        value = *v;
        return true;
    }
    bool WriteValue(TRegRoot root, const std::string& subKey, const TRegValue& value,
                    TRegView = TRegView::rvDefault) override {
        std::lock_guard<std::mutex> l(fMutex);
        ++writes;
        // The write goes to the key CreateKey hands back, so callers needn't create it first.
        fHives[root].CreateKey(subKey).SetValue(value);
        return true;
    }
    bool DeleteValue(TRegRoot root, const std::string& subKey, const std::string& name,
                     TRegView = TRegView::rvDefault) override {
        std::lock_guard<std::mutex> l(fMutex);
        TRegHive::Key* k = fHives[root].FindKey(subKey);
        // A missing key fails without counting; in an existing key the call counts and returns
        // true even if the value was not there.
        if (!k) return false;
        ++writes;
        k->RemoveValue(name);
        return true;
    }
    bool EnumSubKeys(TRegRoot root, const std::string& subKey, std::vector<std::string>& names,
                     TRegView = TRegView::rvDefault) override {
        std::lock_guard<std::mutex> l(fMutex);
        // Cleared first, so a missing key doesn't leave the caller with names from an earlier
        // call.
        names.clear();
        const TRegHive::Key* k = fHives[root].FindKey(subKey);
        if (!k) return false;
        for (const auto& [u, sub] : k->subKeys) names.push_back(sub->name);
        return true;
    }
    bool EnumValues(TRegRoot root, const std::string& subKey, std::vector<TRegValue>& values,
                    TRegView = TRegView::rvDefault) override {
        std::lock_guard<std::mutex> l(fMutex);
        values.clear();
        const TRegHive::Key* k = fHives[root].FindKey(subKey);
        if (!k) return false;
        values = k->values;
        return true;
    }
    std::string StoredKeyName(TRegRoot root, const std::string& subKey, TRegView = TRegView::rvDefault) override {
        std::lock_guard<std::mutex> l(fMutex);
        if (!fHives[root].FindKey(subKey)) return "";
        std::string stored = fHives[root].StoredPath(subKey);
        // An empty stored path gives the bare root name, with no trailing backslash.
        return RegRootName(root) + (stored.empty() ? "" : "\\" + stored);
    }

    int writes = 0;  // changes made, so a test can tell that nothing was written

private:
    std::mutex fMutex;
    std::map<TRegRoot, TRegHive> fHives;
};

// Makes a MemoryRegistry the program's registry for the scope of a test.
class ScopedMemoryRegistry {
public:
    ScopedMemoryRegistry() : fServices({.registry = &registry}) {}
    MemoryRegistry registry;

private:
    // Declared after registry, so it is destroyed first and never outlives the object it was given
    // a pointer to.
    TScopedServices fServices;
};

}  // namespace tresorio::test
