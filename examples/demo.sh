#!/bin/sh
# make demo: the whole chain, from the drawn example sheet to bank files, on a copy
# of the sheet, every step explained and its output shown.
#
#   sh examples/demo.sh [BUILD [WORK]]
#
# BUILD is the folder that holds the built tavik (default: build); WORK is where
# the demo works (default: BUILD/demo; it is emptied first). Any step that fails,
# reports an error or leaves out a file it should write stops the demo with status 1.
set -eu

build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$build/tavik" ] || { echo "demo: no program at '$build/tavik'; run 'make' first" >&2; exit 1; }
work=${2:-$build/demo}
build=$(cd "$build" && pwd)
tavik=$build/tavik

# The example's colours: colour 0 is the background, colour 15 the frame colour; all
# sixteen, in order, are the palette that CODE turns into 4-bit colour numbers.
colors=$(cat "$here/colors.txt")
background=$(head -n 1 "$here/colors.txt")
frame=$(tail -n 1 "$here/colors.txt")
wall_frame=FFFFFF
bank_name=Sprites

fail() {
  echo "" >&2
  echo "demo: FAILED: $*" >&2
  exit 1
}

# step TITLE EXPLANATION -- tavik arguments...
# Prints what the step does and the command, runs it, shows its output indented,
# and fails on a status other than 0 or on any error line in the output.
step() {
  title=$1
  explanation=$2
  shift 3
  echo ""
  echo "== $title"
  echo "$explanation" | fold -s -w 96 | sed 's/^/   /'
  shown=
  for word in "$@"; do
    case $word in *'*'*) word="\"$word\"" ;; esac
    shown="$shown $word"
  done
  echo "   \$ tavik$shown"
  status=0
  "$tavik" "$@" >"$log" || status=$?
  sed 's/^/   | /' "$log"
  echo ""
  [ "$status" -eq 0 ] || fail "tavik $1 ended with status $status"
  if grep -q 'Error' "$log"; then fail "tavik $1 reported an error"; fi
}

count() { # count PATTERN: how many files match
  n=0
  for f in $1; do [ -e "$f" ] && n=$((n + 1)); done
  echo "$n"
}

rm -rf "$work"
mkdir -p "$work"
cp "$here/sheet.gif" "$work/sheet.gif"
work=$(cd "$work" && pwd)
cd "$work"
log=$work/.step.log
LC_ALL=C
export LC_ALL

echo "Tavik demo in $work"
echo "The sheet: examples/sheet.gif, drawn from examples/sheet.txt (background $background, frames $frame)."

# One command: tavik-build on a PNG copy of the sheet, before the chain that it runs in one go.
builder=$build/tavik-build
[ -x "$builder" ] || fail "no program at '$builder'; run 'make' first"
draw=
for candidate in "$build/examples/draw_sheet" "$build/release/examples/draw_sheet"; do
  if [ -x "$candidate" ]; then draw=$candidate; break; fi
done
[ -n "$draw" ] || fail "no draw_sheet beside '$build'; run 'make' first"
cp "$here/sheet.png" sheet.png
cp "$here/colors.txt" colors.txt
echo ""
echo "== tavik-build: the whole chain in one command, on a PNG copy of the sheet"
echo "tavik-build cuts the framed and the free sprites, makes their mirrors and their shifted copies, compiles every form once, packs the banks, runs every routine in the 65C816 simulator against its picture, and writes one folder: the banks, the dispatch source, an include file and a C header of Draw numbers, a manifest, the wallpaper and the preview sheet." |
  fold -s -w 96 | sed 's/^/   /'
echo "   \$ tavik-build -n $bank_name --frame $frame --order extract --variants mirror,odd -p colors.txt -o one_command sheet.png"
status=0
"$builder" -n "$bank_name" --frame "$frame" --order extract --variants mirror,odd -p colors.txt -o one_command sheet.png \
  >"$log" 2>&1 || status=$?
sed 's/^/   | /' "$log"
[ "$status" -eq 0 ] || fail "tavik-build ended with status $status"
rm -f sheet.png colors.txt

step "EXTRACT: cut the sprites out of the sheet" \
  "Every rectangle of the frame colour encloses one sprite; the other shapes stand free on the background. Each sprite is trimmed to its visible pixels, widened to a multiple of 4 pixels and written as sheet_spr_NNN.gif (framed sprites first); sheet_frame.gif shows the sheet with a new frame around every sprite found." \
  -- EXTRACT sheet.gif "$background" "$frame"
[ -e sheet_frame.gif ] || fail "EXTRACT wrote no sheet_frame.gif"
extracted=$(count 'sheet_spr_*.gif')
[ "$extracted" -gt 0 ] || fail "EXTRACT wrote no sprite file"
echo "   $extracted sprites cut out."

step "MIRROR: left-right copies, for walking the other way" \
  "MIRROR writes sheet_spr_NNNm.gif beside every sprite, mirrored about its content so that the padding columns stay on the right." \
  -- MIRROR 'sheet_spr_*.gif' "$background"
for f in sheet_spr_???.gif; do
  [ -e "${f%.gif}m.gif" ] || fail "MIRROR wrote no mirror of $f"
done

step "ODD: copies one pixel to the right, for odd screen columns" \
  "A screen byte holds two pixels, so a sprite drawn at an odd x needs its own copy moved by one pixel. ODD writes sheet_spr_NNNo.gif (and NNNmo.gif for the mirrors), 4 pixels wider when the last column was in use." \
  -- ODD 'sheet_spr_*.gif' "$background"
for f in sheet_spr_*.gif; do
  case $f in *o.gif) continue ;; esac
  [ -e "${f%.gif}o.gif" ] || fail "ODD wrote no shifted copy of $f"
done

before_unique=$(count 'sheet_spr_*.gif')
step "UNIQUE: delete the duplicates" \
  "A symmetric sprite is its own mirror: UNIQUE compares the decoded pictures and deletes every later copy of an earlier one." \
  -- UNIQUE 'sheet_spr_*.gif'
after_unique=$(count 'sheet_spr_*.gif')
echo "   $before_unique sprite files, $((before_unique - after_unique)) duplicates deleted, $after_unique left."

# Remember which file gets which number, for the table at the end.
ls sheet_spr_*.gif >"$work/.before_rename"
step "RENAME: number the batch" \
  "RENAME gives the files, in sorted order, one name with running numbers: sprite_000.gif, sprite_001.gif... CODE and BANK read a sprite's number from the digits after the last underscore, and the dispatch source draws the sprites by their position in that order." \
  -- RENAME 'sheet_spr_*.gif' sprite
[ "$(count 'sheet_spr_*.gif')" -eq 0 ] || fail "RENAME left files under their old names"
[ "$(count 'sprite_*.gif')" -eq "$after_unique" ] || fail "RENAME lost files"

step "WALLPAPER: one overview sheet of the batch" \
  "Every sprite in a cell of a grid, framed, with its number below it." \
  -- WALLPAPER 'sprite_*.gif' "$background" "$wall_frame"
[ -e sprite_000_Wall.gif ] || fail "WALLPAPER wrote no sprite_000_Wall.gif"
# The wallpaper lands beside the sprites and its name matches sprite_*.gif: move it out
# of the batch before CODE compiles every sprite_*.gif.
mkdir -p overview
mv sprite_000_Wall.gif overview/sprite_000_Wall.gif
echo "   Moved to overview/sprite_000_Wall.gif, out of the batch."

# shellcheck disable=SC2086 # the sixteen colours are sixteen words on purpose
step "CODE: compile every sprite into a 65C816 drawing routine" \
  "Each sprite_NNN.gif becomes sprite_NNN.txt, an assembly source whose routine Spr_NNN draws the sprite on the Super Hi-Res screen by moving the stack onto it and pushing and storing the pixels. The colours after the background are the 16 colours of the palette in order: a pixel of the n-th colour becomes the 4-bit colour number n. The summary line gives the size, then the routine's bytes and cycles, each beside the figure of a naive drawing loop: the bytes of its data and mask, and its cycles." \
  -- CODE 'sprite_*.gif' "$background" $colors
cp "$log" "$work/.code.log"
for f in sprite_*.gif; do
  [ -e "${f%.gif}.txt" ] || fail "CODE wrote no ${f%.gif}.txt"
done

step "BANK: assemble the routines into 64 KB banks and write the dispatch source" \
  "BANK assembles every code file, packs the routines into bank files ${bank_name}NN.bin (raw 65C816 code, loaded by the game at the start of a bank) and writes ${bank_name}Src.txt, the routine Draw${bank_name} that draws any sprite by its number." \
  -- BANK 'sprite_*.txt' "$bank_name"
[ -e "${bank_name}00.bin" ] || fail "BANK wrote no ${bank_name}00.bin"
[ -e "${bank_name}Src.txt" ] || fail "BANK wrote no ${bank_name}Src.txt"

# tavik-preview: the bank file read back as the game will call it, every sprite run in
# the 65C816 simulator, proved against its picture and drawn on one sheet.
preview=$build/tavik-preview
[ -x "$preview" ] || fail "no program at '$preview'; run 'make' first"
echo ""
echo "== tavik-preview: run every sprite from the bank file and prove it against its picture"
echo "tavik-preview reads ${bank_name}Src.txt and ${bank_name}00.bin, calls every sprite's routine through the bank's entry code as Draw${bank_name} does, in a 65C816 simulator, and compares what it drew with sprite_NNN.gif pixel by pixel. The table gives each routine's bytes and cycles, its time at 2.8 MHz and its share of a 60 Hz frame; the sheet shows what each routine drew, over a checkerboard where it left the screen alone." |
  fold -s -w 96 | sed 's/^/   /'
# shellcheck disable=SC2086 # one line of the sixteen colours
echo "   \$ tavik-preview --sprites \"sprite_*.gif\" --background $background ${bank_name}Src.txt" \
  $colors
status=0
# shellcheck disable=SC2086 # the sixteen colours are sixteen words on purpose
"$preview" --sprites 'sprite_*.gif' --background "$background" "${bank_name}Src.txt" $colors \
  >"$log" 2>&1 || status=$?
sed 's/^/   | /' "$log"
[ "$status" -eq 0 ] || fail "tavik-preview ended with status $status"
[ -e "${bank_name}Preview.gif" ] || fail "tavik-preview wrote no ${bank_name}Preview.gif"
for draw in "$build/examples/draw_sheet" "$build/release/examples/draw_sheet"; do
  if [ -x "$draw" ]; then
    "$draw" --png-from "${bank_name}Preview.gif" "${bank_name}Preview.png" --scale 2 \
      >/dev/null || fail "the PNG copy of the preview sheet could not be written"
    break
  fi
done

# An enlarged PNG copy of the wallpaper, when the example's drawing program is built.
for draw in "$build/examples/draw_sheet" "$build/release/examples/draw_sheet"; do
  if [ -x "$draw" ]; then
    "$draw" --png-from overview/sprite_000_Wall.gif overview/sprite_000_Wall.png --scale 3 \
      >/dev/null || fail "the PNG copy of the wallpaper could not be written"
    break
  fi
done

echo ""
echo "== One command against the chain"
for file in "${bank_name}"[0-9]*.bin "${bank_name}Src.txt" sprite_*.txt; do
  cmp -s "$file" "one_command/$file" || fail "one_command/$file differs from the chain's $file"
done
echo "   one_command/ holds the same bank files, dispatch source and code files as the chain, byte for byte."

echo ""
echo "== Done. Files written in $work:"
sprites=$(count 'sprite_*.gif')
echo "   sheet.gif                   the copy of the example sheet"
echo "   sheet_frame.gif             the sheet with a frame around every sprite found"
echo "   sprite_000.gif ...          $sprites sprite pictures"
echo "   sprite_000.txt ...          $sprites code files"
for bank in "$bank_name"[0-9]*.bin; do
  printf '   %-27s bank file, %s bytes\n' "$bank" "$(wc -c <"$bank" | tr -d ' ')"
done
echo "   ${bank_name}Src.txt              the dispatch source (Draw${bank_name})"
echo "   ${bank_name}Preview.gif          what every routine drew in the simulator"
echo "   one_command/                what tavik-build wrote from sheet.png in one command"
echo ""
echo "   Wallpaper: $work/overview/sprite_000_Wall.gif"
if [ -e overview/sprite_000_Wall.png ]; then
  echo "   (and an enlarged copy: $work/overview/sprite_000_Wall.png)"
fi
echo "   Preview sheet: $work/${bank_name}Preview.gif"
if [ -e "${bank_name}Preview.png" ]; then
  echo "   (and an enlarged copy: $work/${bank_name}Preview.png)"
fi
echo ""
# Join CODE's summary lines with the names the files had before RENAME.
sed -n "s/^  - Processing file : '\(.*\)'\$/file \1/p; s/^     => \([0-9]*\)\*\([0-9]*\) pixels, \([0-9]*\) bytes (\([0-9]*\)), \([0-9]*\) cycles (\([0-9]*\))\.\$/sum \1 \2 \3 \4 \5 \6/p" \
  "$work/.code.log" |
  awk -v origins="$work/.before_rename" '
    BEGIN {
      n = 0
      while ((getline line < origins) > 0) origin[n++] = line
      format = "   %-15s %-20s %-6s %6s %-8s %7s %s\n"
      printf format, "Sprite", "cut from", "size", "bytes", "(naive)", "cycles", "(naive)"
    }
    $1 == "file" { name = $2; position = substr(name, 8, length(name) - 11) + 0 }
    $1 == "sum" {
      printf format, name, origin[position], $2 "x" $3, $4, "(" $5 ")", $6, "(" $7 ")"
      lines++
    }
    END { if (lines == 0) exit 1 }' || fail "CODE printed no summary line"
rm -f "$log" "$work/.code.log" "$work/.before_rename"
