#!/bin/sh
# Imports Markdown and text files into a fresh library folder with nivlet-library, then
# searches their passages, and checks what it reports.
. "$(dirname "$0")/scratch-library.sh"
mkdir "$folder/in"
cat > "$folder/in/Tides.md" <<'TEXT'
# Tides

The **moon** pulls the sea twice a day.

| high | low |
|------|-----|
| 6:00 | 12:10 |
TEXT
printf 'Lighthouse keepers\n\nThe keeper of the light watches the tides.\n' > "$folder/in/keepers notes.txt"
printf 'x' > "$folder/in/picture.png"
: > "$folder/in/empty.md"
truncate -s 17M "$folder/in/huge.txt"

out=$(lib import "$folder/in/Tides.md" "$folder/in/keepers notes.txt")
echo "$out" | grep -q '^imported Tides (9 words)$' || fail "import md: $out"
echo "$out" | grep -q '^imported keepers notes (10 words)$' || fail "import txt: $out"

out=$(lib import "$folder/in/Tides.md")
echo "$out" | grep -q '^already in the library: Tides' || fail "duplicate: $out"

for file in picture.png empty.md huge.txt missing.md; do
    if err=$(lib import "$folder/in/$file" 2>&1); then fail "$file imported"; fi
    echo "$err" | grep -q "^failed " || fail "$file: $err"
done

out=$(lib search tides)
[ "$(echo "$out" | head -1)" = "3 passages, not widened" ] || fail "search tides: $out"
echo "$out" | grep -qx '   The keeper of the light watches the \[tides\].' || fail "search tides marks: $out"
out=$(lib search keeper light)
[ "$(echo "$out" | head -1)" = "2 passages, not widened" ] || fail "search keeper light: $out"
echo "$out" | grep -qx '   The \[keeper\] of the \[light\] watches the tides.' || fail "search keeper light marks: $out"
out=$(lib search '"' 'OR' '*')
[ "$(echo "$out" | head -1)" = "0 passages, not widened" ] || fail "search syntax: $out"
out=$(lib search '"light keeper" in March')
[ "$(echo "$out" | head -2)" = "$(printf '2 passages, widened without its date, with its phrases loosened\ndate: in March (dropped)')" ] ||
    fail "search widened: $out"
# A table's rows are lines of its passage: shown on one line, with a space between them.
out=$(lib search high low)
echo "$out" | grep -qx '   \[high\] · \[low\] 6:00 · 12:10' || fail "table rows on one line: $out"
# Words without a letter or digit leave nothing to search for: refused as no words are.
status=0
err=$(lib search ' ?! ' 2>&1 >/dev/null) || status=$?
[ "$status" = 2 ] || fail "search nothing: exit status $status"
[ "$err" = "$(printf 'nivlet-library: search needs WORDS with a letter or a digit, not " ?! "\nTry "nivlet-library search --help" for the usage.')" ] ||
  fail "search nothing: $err"

# A passage of one long line with a marked word every four bytes: 262,144 marks in 1 MiB, shown
# in one pass over the text (a pass per mark would take hours).
{ printf 'Low water\n\n'; head -c 1048576 /dev/zero | tr '\0' 'x' | sed 's/xxxx/ebb /g'; printf '\n'; } > "$folder/in/ebb.txt"
"$tool" --library "$folder/long" import "$folder/in/ebb.txt" > /dev/null
out=$("$tool" --library "$folder/long" search ebb)
[ "$(echo "$out" | head -1)" = "2 passages, not widened" ] || fail "search long passage: $(echo "$out" | head -c 300)"
[ "$(echo "$out" | sed -n 3p | grep -o '\[ebb\]' | wc -l)" = 262144 ] || fail "long passage marks"

out=$(lib open)
echo "$out" | grep -q '^  documents: 2 rows$' || fail "open tables: $out"
echo "$out" | grep -q '^  projects: 1 row$' || fail "open projects: $out"
echo ok
