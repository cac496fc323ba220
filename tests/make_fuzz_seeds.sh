#!/usr/bin/env bash
# Makes the fuzz targets' seed corpora in tests/data/fuzz/<target>/ with our own tools (lvpc,
# lvrc and the library of a build), so that each fuzzer starts from real files rather than from
# nothing. Inputs kept there by hand (the ones that once crashed a target) are left alone.
#   tests/make_fuzz_seeds.sh build/test
set -euo pipefail
build=$(cd "${1:?usage: make_fuzz_seeds.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
out=$src/tests/data/fuzz
lvpc=$build/lvpc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

seed() {  # seed TARGET NAME FILE
  mkdir -p "$out/$1"
  cp "$3" "$out/$1/$2"
}
# An image without its trailing zero sectors: the disk fuzzers pad an input up to the size
# its boot sector gives.
trimmed() {
  local sectors
  sectors=$(($(stat -c %s "$1") / 512))
  while [ "$sectors" -gt 1 ] && cmp -s <(dd if="$1" bs=512 skip=$((sectors - 1)) count=1 2>/dev/null) \
                                        <(head -c 512 /dev/zero); do
    sectors=$((sectors - 1))
  done
  head -c $((sectors * 512)) "$1" >"$1.trim"
  echo "$1.trim"
}

# A 160 KB diskette: a label, a folder, files, and a store whose folder tree has split.
printf 'first line\r\nsecond line\r\n' >a.txt
"$lvpc" format -i d160.img --size 160 --label SEEDS >/dev/null
"$lvpc" md -i d160.img '::\DOCS' >/dev/null
"$lvpc" copy -i d160.img a.txt '::\README.TXT' >/dev/null
for n in A B C D E F G H I J; do
  "$lvpc" copy -i d160.img a.txt "::\\DOCS\\$n.TXT" >/dev/null
  "$lvpc" diskinfo set -i d160.img "::\\DOCS\\$n.TXT" "note $n" >/dev/null
done
"$lvpc" diskinfo set -i d160.img '::\DOCS' 'the folder' >/dev/null
"$lvpc" diskinfo set -i d160.img '::\README.TXT' 'read me' >/dev/null
"$lvpc" copy -i d160.img '::\DISKINFO.LV' split.lv >/dev/null
# A FAT16 fixed disk with a folder two levels deep.
"$lvpc" format -i hd.img --size 4096 --label FIXED >/dev/null
"$lvpc" md -i hd.img '::\A' >/dev/null
"$lvpc" md -i hd.img '::\A\B' >/dev/null
"$lvpc" copy -i hd.img a.txt '::\A\B\C.TXT' >/dev/null
"$lvpc" diskinfo set -i hd.img '::\A\B\C.TXT' 'one entry' >/dev/null
"$lvpc" copy -i hd.img '::\DISKINFO.LV' one.lv >/dev/null
for target in fat_mount_fuzzer fuzz_fat_sectors; do
  seed $target diskette-160k.img "$(trimmed d160.img)"
  seed $target fixed-4m.img "$(trimmed hd.img)"
done
for target in fuzz_infostore fuzz_diskinfo_dos; do
  seed $target split.lv split.lv
  seed $target one-entry.lv one.lv
done

# The installed system: WIN.INI, AUTOEXEC.BAT and CONFIG.SYS after an installation.
"$lvpc" run --work pc --library "$build/LORVANE.EXE" --keys 'C\r\r\rCCC' >/dev/null
for f in 'WINDOWS\WIN.INI' AUTOEXEC.BAT CONFIG.SYS; do
  "$lvpc" copy -i pc/hd.img "::\\$f" "$(basename "${f//\\//}")" >/dev/null
done
seed fuzz_profile WIN.INI WIN.INI
for f in WIN.INI AUTOEXEC.BAT CONFIG.SYS; do
  seed install_text_edits_fuzzer "$f" "$f"
done
seed fuzz_pc_config default.pc pc/default.pc
seed fuzz_pc_config two-disk.pc pc/two-disk.pc

# Program files: a Windows program with two icons, and the library itself.
sed -n '/^icon 1$/,/^end$/p' "$src/tests/apps/programs/clock.lvr" | sed 's/^icon 1$/icon 2/' >second.lvr
"$build/lvrc" build -o TWOICONS.EXE --module TWOICONS --application "$src/tests/apps/programs/clock.lvr" second.lvr >/dev/null
for target in fuzz_ne_file fuzz_program_file fuzz_ne_resources; do
  seed $target TWOICONS.EXE TWOICONS.EXE
done
seed fuzz_ne_resources LORVANE.EXE "$build/LORVANE.EXE"
seed install_icon_patch_fuzzer LORVANE.EXE "$build/LORVANE.EXE"

# Key tables: an emulation's table and the stored settings block, as the library holds them.
wrestool -x --raw --type=999 --name=1 "$build/LORVANE.EXE" >emulation1.bin
wrestool -x --raw --type=1000 --name=1 "$build/LORVANE.EXE" >stored.bin
seed fuzz_key_tables emulation-1.bin emulation1.bin
seed fuzz_key_tables stored-settings.bin stored.bin

# Help files as the disk maker writes them.
for f in DSHELP.HLP TEHELP.HLP; do
  "$lvpc" copy -i pc/dist35.img "::\\$f" "$f" >/dev/null
  seed fuzz_help_file "$f" "$f"
done
# INT 21h calls with names (a service byte, then the path, and a rename's new path, each ended
# by a zero): folders, files, renames and searches on both drives, devices and odd spellings.
printf '\x02C:\\DOCS\0\x01C:\\DOCS\\A.TXT\0\x04C:\\DOCS\\A.TXT\0C:\\B.TXT\0\x06C:\\*.*\0\x05C:\\B.TXT\0\x03C:\\DOCS\0' >calls-fat
printf '\x02D:\\SUB\0\x01D:\\SUB\\LONGNAME.TXTX\0\x07D:\\SUB\0\x06*.T?T\0\x04D:LONGNAME.TXT\0D:\\..\\X\0\x08D:\\SUB\\LONGNAME.TXT\0' >calls-host
printf '\x01C:\\CON\0\x00C:\\NUL.TXT\0\x02C:\\A\\.\\B\0\x40C:\\DOCS\\..\\X.\0\x09C:/A/B.C\0\x01\xe9T\xe9.TXT\0' >calls-odd
for f in calls-fat calls-host calls-odd; do seed fuzz_dos_paths "$f" "$f"; done

# lvpc command lines, one argument a line.
printf 'copy\n-i\ndisk.img\n-s\n::\\DOCS\\A.TXT\n::/COPY\n--keys\nC\\r\\r\\t\\e\n' >copy.args
printf 'format\n--size\n1440\n--label\nWORK DISK\n::\\CON.TXT\n+r\n-r\n--help\n' >format.args
for f in copy.args format.args; do seed fuzz_lvpc_args "$f" "$f"; done

# The build-time readers: a picking byte (0 resource source, 1 export list, 2 commands.txt,
# 3 a .menu file, 4 an emulation's .keys file), then the file from the tree.
pick() { { printf "\\x0$1"; cat "$2"; } >"$3"; seed fuzz_build_readers "$3" "$3"; }
pick 0 "$src/resources/strings_core.lvr" strings.lvr
pick 0 "$src/tests/apps/programs/clock.lvr" clock.lvr
pick 1 "$src/resources/exports.txt" exports.txt
pick 2 "$src/resources/keys/commands.txt" commands.txt
pick 3 "$src/resources/keys/file.menu" file.menu
pick 4 "$(ls "$src"/resources/keys/emulations/*.keys | head -n 1)" emulation.keys

# The installer's files: a length byte, INSTALL.LBL, then an icon-set file as the disk maker
# writes them (taken from the distribution diskette of the default PC).
"$lvpc" copy -i pc/dist35.img '::\INSTALL.LBL' INSTALL.LBL >/dev/null
"$lvpc" copy -i pc/dist35.img '::\LOW.RES' LOW.RES >/dev/null
{ printf '\x02'; cat INSTALL.LBL LOW.RES; } >label-and-low-set
seed install_files_fuzzer label-and-low-set label-and-low-set

# WIN.INI printer values as the installed system holds them ("device" and "devices" lines).
printf 'PostScript Printer,PSCRIPT,LPT1:' >default-device
printf 'PSCRIPT,LPT1:' >devices-entry
for f in default-device devices-entry; do seed fuzz_printer_entries "$f" "$f"; done

# A macro file's head as a client writes it: the signature, the title's length and the title.
printf 'Lorvane(TM)\0\x0e\x00Letter closing\x1c\x00\x1c\x00' >letter.mac
seed fuzz_macro_file letter.mac letter.mac
