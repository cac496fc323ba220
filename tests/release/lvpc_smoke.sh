#!/usr/bin/env bash
# The optimised lvpc as a user runs it (the build `make run` makes): a tree copied between two
# images through the library, and a copy that runs out of room. It ends its process early once
# the work is done, so this checks that what it wrote is all on the images: mtools read every
# byte back, fsck.fat finds them clean, and the exit status says what happened.
#   tests/release/lvpc_smoke.sh BUILD_DIR
set -euo pipefail
lvpc="$(cd "${1:?usage: lvpc_smoke.sh BUILD_DIR}" && pwd)/lvpc"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1

fail() { echo "lvpc_smoke: $*" >&2; exit 1; }

mkdir -p tree/TREE/A tree/TREE/B
for i in $(seq 1 40); do
  head -c $((500 + i * 211)) /dev/urandom > "tree/TREE/$([ $((i % 2)) = 0 ] && echo A || echo B)/F$i.DAT"
done
"$lvpc" format -i from.img --size 4096 >/dev/null
"$lvpc" format -i to.img --size 4096 >/dev/null
"$lvpc" copy -i from.img -s tree/TREE ::/TREE >/dev/null
"$lvpc" cp -r --yes -i D:=from.img -i C:=to.img 'D:\TREE' 'C:\' </dev/null >/dev/null 2>&1 ||
  fail "cp -r between images failed"
mcopy -s -n -i to.img ::/TREE out
diff -r tree/TREE out >/dev/null || fail "the copied tree differs from its source"
fsck.fat -n from.img >/dev/null || fail "fsck.fat finds the source image damaged"
fsck.fat -n to.img >/dev/null || fail "fsck.fat finds the copy's image damaged"

# A file larger than a 360 KB diskette's room: refused, the exit status says so, the diskette
# stays clean and holds no half file.
head -c 400000 /dev/urandom > big.dat
mcopy -i from.img big.dat ::/BIG.DAT
"$lvpc" format -i small.img --size 360 >/dev/null
if "$lvpc" cp --no -i D:=from.img -i A:=small.img 'D:\BIG.DAT' 'A:\' </dev/null >/dev/null 2>&1; then
  fail "a copy onto a full diskette reported success"
fi
fsck.fat -n small.img >/dev/null || fail "fsck.fat finds the full diskette damaged"
if mdir -i small.img ::/BIG.DAT >/dev/null 2>&1; then fail "a half copy was left on the diskette"; fi
echo "lvpc_smoke: ok"
