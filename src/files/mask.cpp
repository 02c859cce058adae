/*
 * Decides whether a name passes a filter with * and ?. Both texts are upper-cased and turned into
 * UTF-16 once, the pattern is cut at its stars, and the pieces are then looked for in the name
 * from left to right.
 */
#include "files/mask.h"

#include <vector>

#include "platform/text.h"

namespace tresorio {
namespace {

std::u16string Folded(std::string_view s) { return Utf8ToUtf16(Utf8Upper(s)); }

// Does `piece` ("?" = any unit) match `name` at `pos`?
bool PieceAt(std::u16string_view name, size_t pos, std::u16string_view piece) {
    if (pos + piece.size() > name.size()) return false;
    for (size_t i = 0; i < piece.size(); ++i)
        if (piece[i] != u'?' && piece[i] != name[pos + i]) return false;
    return true;
}

size_t FindPiece(std::u16string_view name, size_t from, std::u16string_view piece) {
    for (size_t p = from; p + piece.size() <= name.size(); ++p)
        if (PieceAt(name, p, piece)) return p;
    return std::u16string_view::npos;
}

}  // namespace

bool MatchWild(std::string_view nameText, std::string_view entryText) {
    const std::u16string name = Folded(nameText);
    const std::u16string entry = Folded(entryText);

    // An entry with n stars gives n + 1 pieces, so the list is never empty. An empty entry gives
    // one empty piece, which is skipped, and so matches every name.
    std::vector<std::u16string_view> parts;
    size_t b = 0;
    for (;;) {
        size_t e = entry.find(u'*', b);
        if (e == std::u16string::npos) {
            parts.emplace_back(std::u16string_view(entry).substr(b));
            break;
        }
        parts.emplace_back(std::u16string_view(entry).substr(b, e - b));
        b = e + 1;
    }

    size_t start = 0;
    const size_t last = parts.size() - 1;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::u16string_view piece = parts[i];
        if (piece.empty()) continue;
        if (i == 0) {
            if (!PieceAt(name, 0, piece)) return false;
            if (last == 0 && piece.size() != name.size()) return false;
            // The start stays at the piece itself, here and for middle pieces, so pieces may
            // overlap: a*a matches the name a.
            start = 0;
        } else if (i == last) {
            // For *.log and a.log.log the piece is found at 1 and ends at 5, not at 9, so the name
            // is refused.
            size_t p = FindPiece(name, start, piece);
            if (p == std::u16string_view::npos || p + piece.size() != name.size()) return false;
        } else {
            size_t p = FindPiece(name, start, piece);
            if (p == std::u16string_view::npos) return false;
            start = p;
        }
    }
    return true;
}

}  // namespace tresorio
