// The filter wildcard rule of file lists.
//
// File lists use two different wildcard rules, because the folder listing and
// the name filters have always matched differently:
//  - TNameMask (framework/name_mask.h): the folder listing's rule;
//  - MatchWild: the name filters' rule (pieces between "*" searched in turn;
//    see below).
#pragma once
#include <string_view>

namespace tresorio {

// The name filters' wildcard rule: `entry` is split at every "*" (empty pieces
// skipped); each piece ("?" = any one character) is searched in `name` from
// the current start, and the next search starts where that piece was found.
// The first piece (before any "*") must be found at the start, and when it is
// the only piece it must be as long as the name; the last piece (after the
// last "*"), when it is not also the first, must be found, at its first
// occurrence from the start, exactly at the end of the name. Case is ignored
// (upper-case mapping). So "unins00?.exe" matches unins000.exe but not
// unins0001.exe, and "*.log" does not match a.log.log.
bool MatchWild(std::string_view name, std::string_view entry);

}  // namespace tresorio
