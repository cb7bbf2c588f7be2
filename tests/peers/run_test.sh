#!/usr/bin/env bash
# The bounce comparison against stand-in peers: a peer that crashes as it
# quits, after writing its whole file, keeps its time and the crash is
# reported; one that crashes before its file is whole stops the comparison;
# a build the comparison may not write is measured without building in it.
#   tests/peers/run_test.sh   (exits 77 when no private mount can be made)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
unshare -rm true 2>/dev/null || { echo "no private mount namespace here"; exit 77; }
t=$(mktemp -d)
[ -n "$t" ] && [ -d "$t" ] || exit 1
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/bin" "$t/build/bench"
cp "$here"/fake/* "$t/bin/"
mv "$t/bin/song_gen" "$t/bin/bounce_song" "$t/build/bench/"
mv "$t/bin/tundrel" "$t/build/"
touch "$t/build/build.ninja"
echo "CMAKE_BUILD_TYPE:STRING=Release" >"$t/build/CMakeCache.txt"

fail=0
# compare PEER: the comparison with that kind of LMMS stand-in, the build
# mounted read-only; its output in $t/log
compare() {
    rm -rf "$t/out"
    PEER=$1 BUILT="$t/built" PATH="$t/bin:$PATH" TRACKS=1 SONG_SECONDS=1 SYNTHS=1 unshare -rm bash -c \
        'mount --bind -o ro "$1" "$1" && "$2" "$1" 2 "$3"' _ "$t/build" "$root/bench/peers/run" "$t/out" >"$t/log" 2>&1
}
expect() {
    if ! grep -q -- "$1" "$t/log"; then
        echo "FAIL ($2): no line with \"$1\" in:"
        sed 's/^/    /' "$t/log"
        fail=1
    fi
}

if ! compare crash-after; then
    echo "FAIL: the comparison stopped at a crash after a whole file"
    fail=1
fi
expect "cannot be written here" "a read-only build"
expect "lmms ended with status 134 after writing the whole file" "the crash"
expect "Destroyed while thread is still running" "the peer's last words"
expect "lmms crashed after writing the whole file in 2 of 2 runs" "the summary"
expect "^  lmms  *[0-9.]* s" "the peer's time"
expect "the better peer takes" "the comparison"
if [ -e "$t/built" ]; then
    echo "FAIL: the read-only build was built in"
    fail=1
fi

if compare crash-before; then
    echo "FAIL: a crash before the whole file did not stop the comparison"
    fail=1
fi
expect "lmms failed (status 139) without writing a whole" "a half file"
exit $fail
