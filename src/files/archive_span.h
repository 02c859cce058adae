// An archive where it lies: a whole file, or a stretch of one (an archive
// stored without recompression inside another, read straight from the outer
// file by its offset and length instead of being copied out first).
#pragma once
#include <cstdint>
#include <string>
#include <utility>

namespace tresorio {

struct TArchiveSpan {
    static constexpr uint64_t kToEnd = UINT64_MAX;

    std::string path;       // the file that holds the archive
    uint64_t offset = 0;    // where the archive starts in it
    uint64_t size = kToEnd; // its bytes; kToEnd: up to the end of the file
    std::string name;       // how the operator reads it; "" = the path

    TArchiveSpan() = default;
    // A whole file.
    TArchiveSpan(std::string file) : path(std::move(file)) {}  // NOLINT(google-explicit-constructor)
    TArchiveSpan(const char* file) : path(file) {}              // NOLINT(google-explicit-constructor)

    bool Whole() const { return offset == 0 && size == kToEnd; }
    const std::string& Name() const { return name.empty() ? path : name; }
};

}  // namespace tresorio
