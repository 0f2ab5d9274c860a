#!/usr/bin/env bash
# Fills a folder with N files of realistic names and first bytes for the MIME benchmarks:
#   bench/mime-corpus.sh DIR [N]
# (sourced by bench-mime.sh; also usable alone).
set -euo pipefail
dir=$1
n=${2:-100000}
mkdir -p "$dir"
[ -f "$dir/.complete-$n" ] && exit 0

png=$'\x89PNG\r\n\x1a\n\0\0\0\rIHDR'
jpeg=$'\xff\xd8\xff\xe0\0\x10JFIF\0'
pdf=$'%PDF-1.4\n%\xe2\xe3\xcf\xd3\n'
gz=$'\x1f\x8b\x08\0\0\0\0\0\0\x03'
zip=$'PK\x03\x04\x14\0\0\0\x08\0'
elf=$'\x7fELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0\x01\0\0\0'
mp3=$'ID3\x03\0\0\0\0\0\x21'
text="The quick brown fox jumps over the lazy dog. Lorem ipsum dolor sit amet, consectetur."
script=$'#!/bin/sh\nset -e\necho "building"\n'
csrc=$'#include <stdio.h>\n\nint main(void)\n{\n  return 0;\n}\n'
html=$'<!DOCTYPE html>\n<html><head><title>Page</title></head><body></body></html>\n'
binary=$'\x01\x02\x03\x04\xfe\xff\x00\x10\x80\x81\x82\x83'

# (name pattern, contents): names as people and programs make them.
i=0
while [ $i -lt "$n" ]; do
  k=$((i % 20))
  case $k in
    0) name="IMG_$((4000 + i)).JPG"; data=$jpeg ;;
    1) name="photo-$i.jpeg"; data=$jpeg ;;
    2) name="screenshot $i.png"; data=$png ;;
    3) name="report-$i.pdf"; data=$pdf ;;
    4) name="notes-$i.txt"; data=$text ;;
    5) name="module_$i.c"; data=$csrc ;;
    6) name="module_$i.h"; data=$csrc ;;
    7) name="backup-$i.tar.gz"; data=$gz ;;
    8) name="song $i.mp3"; data=$mp3 ;;
    9) name="index-$i.html"; data=$html ;;
    10) name="build-$i.sh"; data=$script ;;
    11) name="Document $i.odt"; data=$zip ;;
    12) name="letter.$i.docx"; data=$zip ;;
    13) name="README-$i.md"; data=$text ;;
    14) name="data_$i.csv"; data="a,b,c"$'\n'"1,2,3" ;;
    15) name="core-$i"; data=$elf ;;            # no extension: the content decides
    16) name="changes-$i"; data=$text ;;
    17) name="payload-$i.bin"; data=$binary ;;  # unknown extension
    18) name="v1.2.$i.log"; data=$text ;;
    19) name="archive-$i.zip"; data=$zip ;;
  esac
  printf '%s' "$data" >"$dir/$name"
  i=$((i + 1))
done
touch "$dir/.complete-$n"
