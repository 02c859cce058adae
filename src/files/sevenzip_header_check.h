// Every CRC that guards a 7z archive's headers, checked the way 7-Zip checks
// them before anything is read: the start header's, the next header's and,
// when the header is itself packed (as 7-Zip and our writer store it), the
// CRC of the unpacked header. A changed byte anywhere in them makes the
// archive damaged, however a reader would have decoded it. The same reading
// of the headers tells where the items stored without compression lie, so
// that an archive stored inside another is read straight from the outer file.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/archive_span.h"

namespace tresorio {

// True when the headers of `archivePath` are sound, or when their form is
// one this check does not judge (a reader decides then); false with the
// reason in `why` when a CRC does not match or a header is cut short, or
// when a header whose CRCs match is malformed (`why` then starts with
// kMalformedHeader): counts that disagree, data that no item claims.
bool SevenZipHeadersSound(const TArchiveSpan& archive, std::string& why);
inline constexpr const char* kMalformedHeader = "malformed header: ";

// An item of an archive whose data is stored as it is (not compressed):
// its bytes lie in the archive file from `offset` on.
struct SevenZipStoredItem {
    std::string name;  // as stored ("a/b")
    uint64_t offset = 0;
    uint64_t size = 0;
    std::optional<uint32_t> crc;  // of its bytes, when the archive keeps one
};

// The stored items of `archivePath`, its headers checked as
// SevenZipHeadersSound does. False when the headers are unsound or of a form
// read only by the full reader (one folder holding several files, folders of
// several coders, external names): the archive is then to be unpacked as a
// whole. Compressed items are left out of the list.
bool SevenZipStoredItems(const std::string& archivePath, std::vector<SevenZipStoredItem>& items);

// An item packed as one LZMA2 stream: where the stream lies in the file
// that holds the archive, its sizes, its coder's property byte and its CRC.
struct SevenZipLzma2Item {
    size_t entry = 0;  // its place among all the archive's items, folders and empty files included
    std::string name;  // as stored ("a/b")
    uint64_t offset = 0, packSize = 0, unpackSize = 0;
    uint8_t prop = 0;
    std::optional<uint32_t> crc;
};

// The items of `archive` of at least `minSize` bytes packed as one LZMA2
// stream each, its headers checked as SevenZipHeadersSound does. False, as
// SevenZipStoredItems, for any other form of archive.
bool SevenZipLzma2Items(const TArchiveSpan& archive, uint64_t minSize, std::vector<SevenZipLzma2Item>& items);

// Whether the bytes of a stored item still have the CRC its archive keeps
// for them (true when it keeps none); false when they cannot be read.
bool SevenZipStoredItemSound(const std::string& archivePath, const SevenZipStoredItem& item);

// The Windows attributes of the items of `archive`, by their place among all
// its items (unset where the archive keeps none), its headers checked as
// SevenZipHeadersSound does. False, as SevenZipStoredItems, for the forms
// this reading does not judge.
bool SevenZipItemAttributes(const TArchiveSpan& archive, std::vector<std::optional<uint32_t>>& attribs);

}  // namespace tresorio
