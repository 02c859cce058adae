// Real PE files with version resources for tests, linked at test time by the
// demo's script (scripts/demo/make-pe.sh, over the mingw binutils), and the
// reference 7z tool as an independent reader of their versions. The Windows
// build links them and asks 7zz when it builds the tests.
#pragma once
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace tresorio::test {

#ifdef _WIN32
// The file the build linked for `options` (tests/support/pe_fixture_options.txt,
// scripts/demo/make-pe-set.sh), by its name made of the options.
inline std::string PrebuiltPe(const std::string& options) {
    std::string key = options;
    for (char& c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
    return std::string(TRESORIO_BINARY_DIR) + "/tests/pe/" + key;
}

inline bool CopyWhole(const std::string& from, const std::string& to) {
    std::ifstream in(Utf8Path(from), std::ios::binary);
    if (!in) return false;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::ofstream out(Utf8Path(to), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Copies the PE file the build linked with make-pe.sh and `options`; the
// lines 7zz listed for it go beside it (`out`.versions). False when the
// options are not among those the build links.
inline bool MakePeFile(const std::string& out, const std::string& options) {
    const std::string made = PrebuiltPe(options);
    return CopyWhole(made + ".exe", out) && CopyWhole(made + ".versions", out + ".versions");
}

// The "FileVersion:" lines 7zz listed for a file made by MakePeFile.
inline std::vector<std::string> SevenZipFileVersions(const std::string& file) {
    std::vector<std::string> versions;
    std::ifstream in(Utf8Path(file + ".versions"));
    for (std::string line; std::getline(in, line);) versions.push_back(line);
    return versions;
}
#else
// Links `out` with make-pe.sh and its `options` ("--version 2.1.0.5 --pe32").
inline bool MakePeFile(const std::string& out, const std::string& options) {
    std::string cmd = std::string("bash '") + TRESORIO_SOURCE_DIR + "/scripts/demo/make-pe.sh' '" + out + "' " +
                      options + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The "FileVersion:" lines 7zz lists for a PE file (the fixed record's first,
// then the string's), each as written after the colon and one blank.
inline std::vector<std::string> SevenZipFileVersions(const std::string& file) {
    std::vector<std::string> versions;
    std::string cmd = "7zz l -slt '" + file + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return versions;
    char line[4096];
    const std::string key = "FileVersion: ";
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (s.compare(0, key.size(), key) == 0) versions.push_back(s.substr(key.size()));
    }
    pclose(p);
    return versions;
}
#endif

inline std::vector<uint8_t> ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// Offset of the first occurrence of `what` in `bytes`, or npos.
inline size_t FindBytes(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& what) {
    for (size_t i = 0; i + what.size() <= bytes.size(); ++i)
        if (std::equal(what.begin(), what.end(), bytes.begin() + long(i))) return i;
    return std::string::npos;
}

// Breaks the fixed record's signature, so the file reads as one without a
// valid fixed record (its strings stay).
inline bool BreakFixedRecordSignature(const std::string& file) {
    std::vector<uint8_t> bytes = ReadBytes(file);
    size_t at = FindBytes(bytes, {0xBD, 0x04, 0xEF, 0xFE});
    if (at == std::string::npos) return false;
    bytes[at] = 0;
    WriteBytes(file, bytes);
    return true;
}

}  // namespace tresorio::test
