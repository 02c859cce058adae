// Stand-ins for Firebird's gbak, gfix, isql and gstat that record how they
// were called, for tests of the tool driver without a Firebird server.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace tresorio::test {

// One stand-in for gbak, gfix, isql and gstat: records its arguments and the
// credentials of its environment in calls.log, exits with <tool>.exit, and
// does the tool's work on plain files (gbak copies its next-to-last argument
// to its last; isql with -o keeps its input, without it prints isql.out, by
// default the counts of a whole database; gstat prints gstat.out, by default
// the header of an online database).
constexpr const char* kToolScript = R"(#!/bin/sh
dir=$(dirname "$0"); tool=$(basename "$0")
{ printf '%s' "$tool"; for a in "$@"; do printf ' [%s]' "$a"; done
  printf ' env=%s/%s\n' "$ISC_USER" "$ISC_PASSWORD"; } >> "$dir/calls.log"
code=$(cat "$dir/$tool.exit" 2>/dev/null || echo 0)
case "$tool" in
gbak)
  if [ "$1" = "-z" ]; then echo "gbak:gbak version LI-V$(cat "$dir/gbak.version" 2>/dev/null || echo 3.0.11.33637) Firebird"; exit 0; fi
  for last; do :; done
  eval src=\${$(($# - 1))}
  case "$last" in \\*) ;; *) [ "$code" = 0 ] && cp "$src" "$last" ;; esac ;;
isql) out=; for a; do [ "$a" = "-o" ] && out=1; done
  if [ -n "$out" ]; then while [ $# -gt 0 ]; do [ "$1" = "-i" ] && cp "$2" "$dir/isql.in"; shift; done
  elif [ -e "$dir/isql.out" ]; then cat "$dir/isql.out"
  else printf '\nINACTIVE=0\n\nTABLES=4\n'; fi ;;
gstat) if [ -e "$dir/gstat.out" ]; then cat "$dir/gstat.out"
  else printf 'Database header page information:\n\tAttributes\t\tforce write\n'; fi ;;
esac
exit $code
)";

// Writes the four stand-ins into `folder` (with its trailing delimiter). On
// Windows they are copies of one program that does what the script does
// (tests/helpers/win32/firebird_tool_standin.cpp).
inline void WriteFirebirdToolStandIns(const std::string& folder) {
    for (const char* tool : {"gbak", "gfix", "isql", "gstat"}) {
#ifdef _WIN32
        WriteText(folder + tool + ".exe",
                  ReadText(std::string(TRESORIO_BINARY_DIR) + "/tests/helpers/firebird_tool_standin.exe"));
#else
        WriteText(folder + tool, kToolScript);
        chmod((folder + tool).c_str(), 0755);
#endif
    }
}

// The recorded calls of one tool, one line each: the tool, its arguments in
// brackets and " env=USER/PASSWORD".
inline std::vector<std::string> FirebirdToolCalls(const std::string& folder, const std::string& tool) {
    std::vector<std::string> result;
    std::istringstream in(ReadText(folder + "calls.log"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(tool + " ", 0) == 0) result.push_back(line);
    return result;
}

}  // namespace tresorio::test
