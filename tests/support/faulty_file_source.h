// A file source for the archive engine that makes chosen files fail the way
// the file system can: unreadable, locked by another program, gone by the
// time they are opened, or ending before the size they had when listed.
#pragma once
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "files/file_source.h"

namespace tresorio::test {

class FaultyFileSource : public TFileSource {
public:
    std::set<std::string> unreadable;           // refused (EACCES)
    std::set<std::string> locked;               // held by another program (EBUSY)
    std::set<std::string> vanishing;            // listed, but gone when opened (ENOENT)
    std::map<std::string, uint64_t> shrinking;  // ends after this many bytes, though its size says more

    std::unique_ptr<TSourceFile> Open(const std::string& path, int& sysError) override {
        if (unreadable.count(path) || locked.count(path) || vanishing.count(path)) {
            sysError = unreadable.count(path) ? EACCES : locked.count(path) ? EBUSY : ENOENT;
            return nullptr;
        }
        std::unique_ptr<TSourceFile> file = TFileSource::Open(path, sysError);
        auto cut = shrinking.find(path);
        if (!file || cut == shrinking.end()) return file;
        return std::make_unique<Shrunk>(std::move(file), cut->second);
    }
    bool CanRead(const std::string& path, int& sysError) override {
        if (unreadable.count(path) || locked.count(path)) {
            sysError = unreadable.count(path) ? EACCES : EBUSY;
            return false;
        }
        return TFileSource::CanRead(path, sysError);
    }

private:
    class Shrunk : public TSourceFile {
    public:
        Shrunk(std::unique_ptr<TSourceFile> f, uint64_t left) : fFile(std::move(f)), fLeft(left) {}
        int64_t Read(void* buf, size_t size, int& sysError) override {
            if (fLeft == 0) return 0;
            int64_t n = fFile->Read(buf, size < fLeft ? size : static_cast<size_t>(fLeft), sysError);
            if (n > 0) fLeft -= static_cast<uint64_t>(n);
            return n;
        }
        bool Info(TReadInfo& info, int& sysError) override { return fFile->Info(info, sysError); }

    private:
        std::unique_ptr<TSourceFile> fFile;
        uint64_t fLeft;
    };
};

}  // namespace tresorio::test
