#!/bin/sh
# Assembles one DSP source with a56 and fails when the assembler reports an
# error or when a source line that holds an instruction produced no code word
# (a56 silently drops some forms it does not know).
# A source may "include" files, which a56 looks up from the folder it runs
# in: the folder given, else the source's own. Included lines are listed and
# checked alike.
# Usage: a56wrap.sh <a56> <source.asm> <output.lod> [include folder]
set -eu
absolute() { case "$1" in /*) printf '%s' "$1" ;; *) printf '%s/%s' "$(pwd)" "$1" ;; esac; }
A56="$1"; SRC=$(absolute "$2"); OUT=$(absolute "$3")
case "$A56" in */*) A56=$(absolute "$A56") ;; esac
DIR="${4:-$(dirname "$SRC")}"
LIST="$OUT.lst"
cd "$DIR"
if ! "$A56" -l -o "$OUT" "$SRC" > "$LIST" 2>&1; then
  cat "$LIST" >&2
  echo "a56wrap: $SRC: the assembler reported errors" >&2
  exit 1
fi
if grep -q "^errors=[1-9]" "$LIST"; then
  cat "$LIST" >&2
  echo "a56wrap: $SRC: the assembler reported errors" >&2
  exit 1
fi
awk -v src="$SRC" '
  /^Summary of psect usage/ { done = 1 }
  done { next }
  # Listing lines with code start with an address such as "P:0100" and
  # the word; a line with the address alone holds none (a56 takes an
  # unknown instruction for a label). The source starts at column 15.
  /^[PXYL]:[0-9A-Fa-f]+ [0-9A-Fa-f]/ { next }
  /^[PXYL]:[0-9A-Fa-f]+ / || /^              / {
    line = substr($0, 15)
    sub(/;.*/, "", line)
    # A label starts in the first column.
    if (line ~ /^[^ \t]/) sub(/^[^ \t]+/, "", line)
    n = split(line, tok, /[ \t]+/)
    op = ""
    for (i = 1; i <= n; ++i) if (tok[i] != "") { op = tolower(tok[i]); break }
    if (op == "" || op ~ /^(org|equ|end|include|page|list|nolist|opt|title|dsm|ds|dc|if|endif|else|section|endsec)$/) next
    printf("a56wrap: %s: no code for \"%s\"\n", src, line) > "/dev/stderr"
    bad = 1
  }
  END { exit bad }
' "$LIST"
