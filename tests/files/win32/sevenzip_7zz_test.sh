#!/usr/bin/env bash
# The archive engine under Wine and Debian's 7zz agree both ways: an archive
# our writer makes of a tree with Czech names, spaces, a read-only and a
# hidden file unpacks with 7zz to the same bytes and attributes, and our
# reader unpacks what 7zz makes to the same bytes, read-only kept.
set -u
wine=${1:?wine} tool=${2:?the sevenzip_interop program}
work=$(mktemp -d "${TMPDIR:-/tmp}/tresorio-7zz-XXXXXX")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }
win() { printf 'Z:%s' "${1//\//\\}"; }
run() { "$wine" "$tool" "$@" </dev/null; }

# Ours, then 7zz.
run tree "$(win "$work/tree")" || fail "making the tree"
run pack "$(win "$work/tree")" "$(win "$work/ours.7z")" || fail "packing under Wine"
7zz x -o"$work/by7zz" "$work/ours.7z" >/dev/null || fail "7zz cannot unpack our archive"
diff -r "$work/tree" "$work/by7zz" || fail "7zz unpacked other bytes or names"
listing=$(7zz l -slt "$work/ours.7z")
attrs_of() { awk -v p="$1" '$0 == "Path = " p {f=1} f && /^Attributes = / {print $3; exit}' <<<"$listing"; }
[[ $(attrs_of "Účetnictví s mezerou/jen ke čtení.txt") == *R* ]] || fail "the read-only file is not read-only in our archive"
[[ $(attrs_of "skrytý soubor.txt") == *H* ]] || fail "the hidden file is not hidden in our archive"
[[ $(attrs_of "Účetnictví s mezerou/faktura č. 1.txt") != *[RH]* ]] || fail "a plain file is marked read-only or hidden"
# Read-only as Windows sees it: the tests may run as the super-user, whom
# the POSIX permission bits never stop.
attrs_win() { run attrs "$(win "$1")" | tr -d '\r'; }
[[ $(attrs_win "$work/by7zz/Účetnictví s mezerou/jen ke čtení.txt") == *R* ]] || fail "7zz did not keep the file read-only"

# 7zz, then ours.
mkdir -p "$work/src/Účetnictví s mezerou"
seq 1 3000 | sed 's/^/řádek č. /' >"$work/src/Účetnictví s mezerou/faktura č. 2.txt"
printf 'jen číst' >"$work/src/Účetnictví s mezerou/jen ke čtení.txt"
: >"$work/src/prázdný.txt"
chmod a-w "$work/src/Účetnictví s mezerou/jen ke čtení.txt"
(cd "$work/src" && 7zz a ../theirs.7z . >/dev/null) || fail "7zz cannot pack"
run unpack "$(win "$work/theirs.7z")" "$(win "$work/byours")" || fail "unpacking under Wine"
diff -r "$work/src" "$work/byours" || fail "our reader unpacked other bytes or names"
[[ $(attrs_win "$work/byours/Účetnictví s mezerou/jen ke čtení.txt") == *R* ]] || fail "our reader did not keep the file read-only"
[[ $(attrs_win "$work/byours/prázdný.txt") == - ]] || fail "our reader made a plain file read-only or hidden"

exit $status
