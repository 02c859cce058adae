// Mutated real PE files through the version resource reader: nothing may
// crash or read outside the image. Meant to run under the address and
// undefined-behaviour sanitizers (scripts/fuzz-pe.sh); the normal run makes a
// short pass. TRESORIO_PE_FUZZ_ROUNDS sets the number of mutated files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "platform/file_version_info.h"
#include "support/pe_fixtures.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

int Rounds() {
    const char* v = std::getenv("TRESORIO_PE_FUZZ_ROUNDS");
    return v && *v ? std::atoi(v) : 500;
}

// One random damage: flipped bytes, a random 32-bit value, a cut, a copied run.
void Mutate(std::vector<uint8_t>& b, std::mt19937& rng) {
    auto pos = [&] { return size_t(rng() % b.size()); };
    switch (rng() % 5) {
        case 0:
            for (int i = 1 + int(rng() % 8); i > 0; --i) b[pos()] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1: {
            size_t at = pos() & ~size_t(3);
            uint32_t values[] = {0, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, uint32_t(rng()), uint32_t(b.size())};
            uint32_t v = values[rng() % 6];
            for (int i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = uint8_t(v >> (8 * i));
            break;
        }
        case 2: b.resize(pos()); break;
        case 3: {
            size_t from = pos(), to = pos(), n = std::min<size_t>(rng() % 64, b.size() - std::max(from, to));
            std::copy_n(b.begin() + long(from), n, b.begin() + long(to));
            break;
        }
        default: b[pos()] = uint8_t(rng()); break;
    }
}

TEST(PeReaderFuzz, MutatedImagesNeverCrash) {
    test::TempTree tree;
    std::vector<std::vector<uint8_t>> originals;
    const char* options[] = {"--version 2.1.0.5", "--version 1.1.9.21 --pe32", "--no-version",
                             "--version 3.0.1.2 --string-version ' 3.0.1.2 ' --lang 0409 --codepage 1252"};
    for (const char* o : options) {
        std::string file = tree.Path("original.exe");
        ASSERT_TRUE(test::MakePeFile(file, o));
        originals.push_back(test::ReadBytes(file));
    }
    std::mt19937 rng(20261215);
    int rounds = Rounds(), withResource = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<uint8_t> image = originals[size_t(round) % originals.size()], resource, value;
        for (int m = 1 + int(rng() % 4); m > 0 && !image.empty(); --m) Mutate(image, rng);
        // An exact-size copy, so the sanitizer sees any read past the end.
        image.shrink_to_fit();
        if (!ExtractVersionResource(image, resource)) continue;
        ++withResource;
        for (int m = int(rng() % 3); m > 0 && !resource.empty(); --m) Mutate(resource, rng);
        resource.shrink_to_fit();
        QueryVersionValue(resource, "\\", value);
        QueryVersionValue(resource, "\\VarFileInfo\\Translation", value);
        QueryVersionString(resource, "\\StringFileInfo\\040504E2\\FileVersion");
        QueryVersionString(resource, "\\StringFileInfo\\040904E4\\FileVersion");
    }
    std::printf("%d mutated images, %d still with a version resource\n", rounds, withResource);
}

}  // namespace
}  // namespace tresorio
