# Helpers shared by the benchmark scripts; sourced, not run.
# The script sets `install_deps` (1: install what is missing, 0: stop instead) before deps_install.

die() {
  echo "${0##*/}: $*" >&2
  exit 1
}

need_int() { # OPTION VALUE: a positive integer or die
  if [[ ! $2 =~ ^[0-9]+$ ]] || (($2 == 0)); then die "$1 needs a positive integer, got '$2'"; fi
}

# deps_install PACKAGE...: installs the Debian packages that are missing.
deps_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  ((install_deps)) || die "missing packages: ${missing[*]} (drop --no-deps to install them)"
  local sudo=()
  if (($(id -u) != 0)); then
    command -v sudo >/dev/null || die "missing packages: ${missing[*]}; run as root or install sudo"
    sudo=(sudo)
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq || true
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

median() { # numbers on stdin, one a line
  sort -g | awk '{ a[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# check LABEL VALUE LIMIT -> prints a target line (VALUE <= LIMIT), counts a miss in `misses`
misses=0
check() {
  local label=$1 value=$2 limit=$3 verdict
  if [[ $value == - ]]; then
    verdict="n/a"
  elif awk -v v="$value" -v l="$limit" 'BEGIN { exit !(v <= l) }'; then
    verdict=PASS
  else
    verdict=MISS
    misses=$((misses + 1))
  fi
  printf '  %-24s <= %-5s measured %-6s %s\n' "$label" "$limit" "$value" "$verdict"
}
