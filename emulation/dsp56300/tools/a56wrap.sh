#!/bin/sh
# Assembles one DSP source with a56 and fails when the assembler reports an
# error or when a source line that holds an instruction produced no code word
# (a56 silently drops some forms it does not know).
# Usage: a56wrap.sh <a56> <source.asm> <output.lod>
set -eu
A56="$1"; SRC="$2"; OUT="$3"
LIST="$OUT.lst"
if ! "$A56" -o "$OUT" "$SRC" > "$LIST" 2>&1; then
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
  # Listing lines with code start with an address such as "P:0100".
  /^[PXYL]:[0-9A-Fa-f]+ / { next }
  /^              / {
    line = substr($0, 15)
    sub(/;.*/, "", line)
    # A label starts in the first column.
    if (line ~ /^[^ \t]/) sub(/^[^ \t]+/, "", line)
    n = split(line, tok, /[ \t]+/)
    op = ""
    for (i = 1; i <= n; ++i) if (tok[i] != "") { op = tolower(tok[i]); break }
    if (op == "" || op ~ /^(org|equ|end|include|page|list|nolist|opt|title|dsm|ds|dc|if|endif|else|section|endsec)$/) next
    printf("a56wrap: %s: no code for \"%s\"\n", src, substr($0, 15)) > "/dev/stderr"
    bad = 1
  }
  END { exit bad }
' "$LIST"
