#!/bin/sh
# Assembles one DSP source with a56 and fails when the assembler reports an
# error, when a source line that holds an instruction produced no code word
# (a56 silently drops some forms it does not know), or when a peripheral
# address in $ffff80-$ffffbf went into a short peripheral form: a56 knows
# only the forms of $ffffc0-$ffffff, and writes the low six bits of such an
# address there, so that MOVEP, JCLR and the like (and BSET and the like
# with <<) would reach the register 64 words above it.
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
  function hex(t,   v, i, c) {
    v = 0
    for (i = 1; i <= length(t); ++i) {
      c = index("0123456789abcdef", substr(tolower(t), i, 1))
      if (c == 0) return -1
      v = v * 16 + c - 1
    }
    return v
  }
  # The value of an address operand: a number ($hex or decimal) or a name
  # from the symbol table, -1 when it is neither (an expression).
  function value(t) {
    sub(/^[<>]+/, "", t)
    if (t ~ /^\$[0-9A-Fa-f]+$/) return hex(substr(t, 2))
    if (t ~ /^[0-9]+$/) return t + 0
    if (t in sym) return sym[t]
    return -1
  }
  # The listing read twice: first for its symbol table, at its end.
  NR == FNR {
    if (/^Symbol Table/) table = 1
    else if (table && $0 ~ /^ *[A-Za-z_][A-Za-z0-9_]* +(\* +)?[0-9A-Fa-f]+$/) sym[$1] = hex($NF)
    next
  }
  /^Summary of psect usage/ { done = 1 }
  done { next }
  # Listing lines with code start with an address such as "P:0100" and
  # the word; a line with the address alone holds none (a56 takes an
  # unknown instruction for a label). The source starts at column 15.
  /^[PXYL]:[0-9A-Fa-f]+ [0-9A-Fa-f]/ {
    # The short peripheral forms: MOVEP (0000100s W1......) and the bit
    # tests, sets and jumps (0000101010pppppp, 0000101110pppppp). Their
    # six bits stand for $ffffc0-$ffffff, so an address operand in
    # $ffff80-$ffffbf (or $ff80-$ffbf) was written as the one 64 above.
    # (An extension word and data have no instruction beside them.)
    q = int(hex($2) / 16384)
    if ($1 !~ /^P:/ || length($2) != 6 || !((q % 2 == 1 && int(q / 8) == 4) || q == 42 || q == 46)) next
    line = substr($0, 15)
    sub(/;.*/, "", line)
    if (line ~ /^[^ \t]/) sub(/^[^ \t]+/, "", line)
    if (tolower(line) !~ /^[ \t]*(movep|jclr|jset|jsclr|jsset|bset|bclr|bchg|btst)[ \t]/) next
    rest = line
    peripheral = 0
    refused = 0
    while (match(rest, /[XxYy]:[^,( \t]+/)) {
      t = substr(rest, RSTART + 2, RLENGTH - 2)
      rest = substr(rest, RSTART + RLENGTH)
      v = value(t)
      if (v < 0) {
        printf("a56wrap: %s: \"%s\": the peripheral address %s is not a number or a name, so whether a56 wrote the right form cannot be checked\n", src, line, t) > "/dev/stderr"
        refused = 1
      } else if ((v >= 16777152 && v <= 16777215) || (v >= 65472 && v <= 65535)) {
        peripheral = 1
      } else if ((v >= 16777088 && v <= 16777151) || (v >= 65408 && v <= 65471)) {
        printf("a56wrap: %s: \"%s\": a56 writes the peripheral address $%06x as the short form of $ffffc0-$ffffff, which reaches $%06x instead; write it with an absolute address (move) or as dc words\n", src, line, v, 16777152 + v % 64) > "/dev/stderr"
        refused = 1
      }
    }
    if (!peripheral && !refused)
      printf("a56wrap: %s: \"%s\": none of its addresses lies in $ffffc0-$ffffff, the registers its short peripheral form reaches\n", src, line) > "/dev/stderr"
    if (!peripheral || refused) bad = 1
    next
  }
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
' "$LIST" "$LIST"
