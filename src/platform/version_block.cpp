// Queries on a version resource: a tree of blocks, each
//   WORD wLength, WORD wValueLength, WORD wType, WCHAR szKey[] (zero-ended),
//   padding to 4 bytes, the value, padding to 4 bytes, the child blocks,
// with wLength counting the whole block and its children. wType 1 marks a text
// value, whose wValueLength counts UTF-16 characters instead of bytes.
// Every offset is checked against the block that holds it, and each step moves
// forward by at least one block header, so no walk can loop or leave the buffer.
#include <string_view>

#include "platform/file_version_info.h"
#include "platform/text.h"

namespace tresorio {

namespace {

struct Block {
    size_t end = 0;             // one past the block's last byte
    size_t valueAt = 0;
    size_t valueLen = 0;        // bytes
    size_t childrenAt = 0;
    bool text = false;
    std::string key;
};

size_t Align4(size_t n) { return (n + 3) & ~size_t(3); }

uint32_t Word(const std::vector<uint8_t>& b, size_t at) { return b[at] | (uint32_t(b[at + 1]) << 8); }

// The block that starts at `start` and must end by `limit`.
bool ParseBlock(const std::vector<uint8_t>& b, size_t start, size_t limit, Block& blk) {
    if (limit > b.size() || start > limit || limit - start < 6) return false;
    size_t length = Word(b, start);
    if (length < 6 || length > limit - start) return false;
    blk.end = start + length;
    size_t valueLength = Word(b, start + 2);
    blk.text = Word(b, start + 4) == 1;
    std::u16string key;
    size_t at = start + 6;
    for (;; at += 2) {
        if (at + 2 > blk.end) return false;  // the key has no end inside the block
        char16_t c = char16_t(Word(b, at));
        if (c == 0) break;
        key += c;
    }
    blk.key = Utf16ToUtf8(key);
    blk.valueAt = std::min(Align4(at + 2), blk.end);
    blk.valueLen = std::min(blk.text ? valueLength * 2 : valueLength, blk.end - blk.valueAt);
    blk.childrenAt = std::min(Align4(blk.valueAt + blk.valueLen), blk.end);
    return true;
}

// The child of `parent` whose key is `name` (without case).
bool FindChild(const std::vector<uint8_t>& b, const Block& parent, std::string_view name, Block& child) {
    for (size_t at = parent.childrenAt; at < parent.end; at = Align4(child.end)) {
        if (!ParseBlock(b, at, parent.end, child)) return false;
        if (SameText(child.key, name)) return true;
    }
    return false;
}

}  // namespace

bool QueryVersionValue(const std::vector<uint8_t>& resource, const std::string& path, std::vector<uint8_t>& value,
                       bool* isText) {
    value.clear();
    Block blk;
    if (!ParseBlock(resource, 0, resource.size(), blk)) return false;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t next = path.find('\\', pos);
        if (next == std::string::npos) next = path.size();
        if (next > pos) {
            Block child;
            if (!FindChild(resource, blk, std::string_view(path).substr(pos, next - pos), child)) return false;
            blk = child;
        }
        pos = next + 1;
    }
    value.assign(resource.begin() + long(blk.valueAt), resource.begin() + long(blk.valueAt + blk.valueLen));
    if (isText) *isText = blk.text;
    return true;
}

std::string QueryVersionString(const std::vector<uint8_t>& resource, const std::string& path) {
    std::vector<uint8_t> value;
    if (!QueryVersionValue(resource, path, value)) return "";
    std::u16string text;
    for (size_t i = 0; i + 1 < value.size(); i += 2) {
        char16_t c = char16_t(value[i] | (value[i + 1] << 8));
        if (c == 0) break;
        text += c;
    }
    return Utf16ToUtf8(text);
}

}  // namespace tresorio
