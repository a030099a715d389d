#!/bin/sh
# Imports Markdown and text files into a fresh library folder with nivlet-library, then
# searches them, and checks what it reports.
set -eu
tool=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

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

out=$("$tool" --library "$folder/lib" import "$folder/in/Tides.md" "$folder/in/keepers notes.txt")
echo "$out" | grep -q '^imported Tides (9 words)$' || fail "import md: $out"
echo "$out" | grep -q '^imported keepers notes (10 words)$' || fail "import txt: $out"

out=$("$tool" --library "$folder/lib" import "$folder/in/Tides.md")
echo "$out" | grep -q '^already in the library: Tides' || fail "duplicate: $out"

for file in picture.png empty.md huge.txt missing.md; do
    if err=$("$tool" --library "$folder/lib" import "$folder/in/$file" 2>&1); then fail "$file imported"; fi
    echo "$err" | grep -q "^failed " || fail "$file: $err"
done

out=$("$tool" --library "$folder/lib" search tides)
[ "$out" = "$(printf 'Tides\nkeepers notes')" ] || fail "search tides: $out"
out=$("$tool" --library "$folder/lib" search keeper light)
[ "$out" = "keepers notes" ] || fail "search keeper light: $out"
out=$("$tool" --library "$folder/lib" search '"' 'OR' '*')
[ "$out" = "no documents match" ] || fail "search syntax: $out"

out=$("$tool" --library "$folder/lib" open)
echo "$out" | grep -q '^  documents: 2 rows$' || fail "open tables: $out"
echo "$out" | grep -q '^  projects: 1 row$' || fail "open projects: $out"
echo ok
