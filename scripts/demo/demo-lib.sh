# Sourced by the demo generators (korvi-demo.sh, korvi-demo-windows.sh).

# version_ge A B: A is at least B (up to four dot-separated numbers).
version_ge() {
  local -a a b
  IFS=. read -r -a a <<<"$1"
  IFS=. read -r -a b <<<"$2"
  local i
  for i in 0 1 2 3; do
    ((10#${a[i]:-0} > 10#${b[i]:-0})) && return 0
    ((10#${a[i]:-0} < 10#${b[i]:-0})) && return 1
  done
  return 0
}

# A .reg text value: backslashes and double quotes escaped.
reg_text() { local v=${1//\\/\\\\}; printf '"%s"' "${v//\"/\\\"}"; }
