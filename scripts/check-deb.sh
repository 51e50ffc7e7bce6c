#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian 12 (bookworm) and uses it as
# a user would: apt resolves the Depends, then the program, the quelm-clip
# link, notes/search/reindex/doctor, a redacted secret (libcrypto, loaded at
# run time), an SVG drawing, the MCP server over HTTP (the quelm-http module),
# the manual page and the shell completions are checked where Debian's tools
# look for them.
#
#   sudo bash scripts/check-deb.sh ROOT [PACKAGE.deb]
#
# ROOT     a folder for the Debian system; made with debootstrap (minbase) when
#          it holds none, reused as it is otherwise (delete it for a fresh one).
# PACKAGE  the .deb to check; default build-rel/vorna-quelm_*_amd64.deb, built
#          with: cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release
#          -DQUELM_TESTS=OFF && ninja -C build-rel && (cd build-rel && cpack -G DEB)
# MIRROR   (env) the Debian mirror; default http://deb.debian.org/debian
#
# Needs root, debootstrap and the network (a few minutes the first time), so
# scripts/test.sh does not run it. Exits non-zero when any check fails; every
# check prints one "ok:" or "FAIL:" line. /proc is unmounted on exit.
set -euo pipefail

root=${1:?usage: check-deb.sh ROOT [PACKAGE.deb]}
repo=$(cd "$(dirname "$0")/.." && pwd)
deb=${2:-$(ls "$repo"/build-rel/vorna-quelm_*_amd64.deb 2>/dev/null | tail -n 1)}
mirror=${MIRROR:-http://deb.debian.org/debian}
[[ -f $deb ]] || { echo "check-deb: no package (give its path or build build-rel)" >&2; exit 2; }
[[ $(id -u) == 0 ]] || { echo "check-deb: needs root (debootstrap, chroot)" >&2; exit 2; }
root=$(realpath -m "$root")

if [[ ! -x $root/usr/bin/apt-get ]]; then
  command -v debootstrap >/dev/null || apt-get install -y debootstrap
  debootstrap --variant=minbase bookworm "$root" "$mirror"
fi

cleanup() { mountpoint -q "$root/proc" && umount "$root/proc" || true; }
trap cleanup EXIT
mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
debname=$(basename "$deb")

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }

# The package alone first, so what it pulls in is only its own Depends.
in_root dpkg --purge vorna-quelm >/dev/null 2>&1 || true
in_root apt-get update -qq
in_root apt-get install -y -q "/tmp/$debname"
# Tools the checks use, not the package's dependencies.
in_root apt-get install -y -q --no-install-recommends man-db zsh fish bash-completion file

failures=0
check() { # check NAME SCRIPT: the script runs in the chroot under bash
  local name=$1 script=$2 out
  if out=$(in_root bash -euo pipefail -c "$script" 2>&1); then
    echo "ok: $name"
  else
    echo "FAIL: $name"
    printf '%s\n' "$out" | sed -n 's/^/    /;1,20p'
    failures=$((failures + 1))
  fi
}

vault_env='export HOME=/tmp/u VORNA_VAULT=/tmp/u/vault VORNA_VAULT_INDEX=/tmp/u/index.db
rm -rf /tmp/u && mkdir -p /tmp/u/vault && cd /tmp/u'

check "Depends names libgvc6, libcurl, libssl3 and cpp-httplib, not man-db" '
d=$(dpkg-query -W -f="\${Depends}" vorna-quelm); echo "$d"
grep -Eq "(^|, )libgvc6( |,|$)" <<<"$d"; grep -q "libcurl4" <<<"$d"; grep -q "libssl3" <<<"$d"
grep -q "libcpp-httplib" <<<"$d"; ! grep -q man-db <<<"$d"'
check "dpkg -L lists the program, link, HTTP module, manual page and completions" '
l=$(dpkg -L vorna-quelm)
for f in /usr/bin/vorna-quelm /usr/bin/quelm-clip /usr/lib/vorna-quelm/quelm-http.so \
  /usr/share/man/man1/vorna-quelm.1.gz \
  /usr/share/bash-completion/completions/vorna-quelm /usr/share/zsh/vendor-completions/_vorna-quelm \
  /usr/share/fish/vendor_completions.d/vorna-quelm.fish /usr/share/man/man1/quelm-clip.1.gz; do
  grep -qx "$f" <<<"$l" || { echo "missing $f"; exit 1; }; done'
check "vorna-quelm --help exits 0" 'out=$(vorna-quelm --help 2>&1); grep -q "^usage:" <<<"$out"'
check "quelm-clip extracts a saved page" '
cd /tmp && printf "%s" "<html><head><title>Saved Page</title></head><body><article><h1>Saved Page</h1><p>Plain words about otters and rivers, long enough to count as the main text of the page.</p></article></body></html>" > page.html
quelm-clip --html-file page.html --url https://example.com/p --markdown | grep otters >/dev/null
quelm-clip >/dev/null 2>&1 && exit 1 || [[ $? == 2 ]]'
check "note, search, reindex, doctor in a fresh vault" "$vault_env"'
printf "Body about kestrels.\n" | vorna-quelm note "Hello" --folder inbox
vorna-quelm search kestrels | grep -i "inbox/hello.md" >/dev/null
vorna-quelm reindex --all
vorna-quelm search kestrels | grep Hello >/dev/null
vorna-quelm doctor'
check "a secret is redacted with its fingerprint (libcrypto)" "$vault_env"'
printf "key ghp_Zq9xK2mP4vL8nR3tY6wB1cD5fG7hJ0kQ2sW4\n" | vorna-quelm note "Keys" --folder inbox 2>/dev/null
grep -q "<<SECRET:github-token#a1b0>>" vault/+Inbox/keys.md'
check "mcp --http 0 serves from the installed module" "$vault_env"'
vorna-quelm mcp --http 0 2>err.txt & pid=$!
for _ in $(seq 300); do grep -q "MCP server at" err.txt && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
cat err.txt; grep -q "^vorna-quelm: MCP server at http://127.0.0.1:[0-9]*/mcp$" err.txt'
check "graph --format svg draws with Graphviz" "$vault_env"'
mkdir -p vault/concept && printf "# Estate map\n\n## web\n- api\n- site\n\n## links\n- site -> api : calls\n" > vault/concept/estate-map.md
vorna-quelm graph --format svg > g.svg
grep -q "<svg" g.svg && grep -q "api" g.svg'
check "man vorna-quelm and man quelm-clip show the page" '
for p in vorna-quelm quelm-clip; do man -P cat "$p" 2>/dev/null | grep "quelm-clip" >/dev/null; done'
check "bash completion is loaded by bash-completion" '
source /usr/share/bash-completion/bash_completion
__load_completion vorna-quelm && complete -p vorna-quelm'
check "zsh finds the completion on its default fpath" '
zsh -fc "for d in \$fpath; do [[ -f \$d/_vorna-quelm ]] && exit 0; done; exit 1"'
check "fish loads the completion" '
HOME=/tmp fish -c "complete -C\"vorna-quelm \"" | grep search >/dev/null'

echo "check-deb: $failures failed"
exit $((failures > 0))
