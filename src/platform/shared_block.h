// A 4096-byte block of text shared by every process under one name (the
// machine-wide information of the first running copy). The process that finds
// no other holder creates it empty. Which process writes it is the caller's
// rule (the first copy of the program).
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "platform/instance_lock.h"

namespace tresorio {

class SharedBlock {
public:
    static constexpr size_t kSize = 4096;
    virtual ~SharedBlock() = default;
    // nullptr (with `error` set) when the block cannot be opened at all.
    static std::unique_ptr<SharedBlock> Open(TInstanceScope scope, const std::string& name,
                                             std::string* error = nullptr);
    // True when this process created the block (nobody else held it).
    virtual bool Created() const = 0;
    // The text up to the first zero byte.
    virtual std::string ReadText() const = 0;
    // Writes the whole block: the text cut at kSize bytes, padded with zeros.
    // False when the block could only be opened for reading.
    virtual bool WriteText(const std::string& text) = 0;
};

}  // namespace tresorio
