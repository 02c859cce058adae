// Events for the 7z writer and reader that take every item and never stop:
// for tests that pack or unpack a tree and look only at the result.
#pragma once
#include <cstdint>
#include <string>

#include "files/sevenzip_reader.h"
#include "files/sevenzip_writer.h"

namespace tresorio::test {

struct AcceptAllEvents : SevenZipWriteEvents, SevenZipExtractEvents {
    void OnTotal(uint64_t) override {}
    bool OnProgress(const std::string&, uint64_t, uint64_t) override { return true; }
    bool OnDoExtract(const std::string&) override { return true; }
    bool OnOverwrite(const std::string&) override { return true; }
};

}  // namespace tresorio::test
