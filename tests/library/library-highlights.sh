#!/bin/sh
# Imports a text file into a fresh library folder, highlights sentences of it and marks it
# read with nivlet-library, and checks what the highlights and read commands report.
. "$(dirname "$0")/scratch-library.sh"
printf 'The moon pulls the sea twice a day. Spring tides follow the full moon.\n' > "$folder/Tides.txt"
lib import "$folder/Tides.txt" > /dev/null

out=$(lib highlights Tides)
[ "$out" = "no highlights" ] || fail "no highlights yet: $out"
out=$(lib read Tides)
echo "$out" | grep -q '^  state: Imported [A-Z][a-z][a-z] [0-9]*$' || fail "imported: $out"
echo "$out" | grep -q '^  reading: Not yet · 0% through$' || fail "not yet: $out"
echo "$out" | grep -q '^  1  tokens 0-14  Unread$' || fail "unread section: $out"

out=$(lib highlight Tides spring tides follow)
[ "$out" = "highlighted: Spring tides follow the full moon." ] || fail "highlight: $out"
out=$(lib highlight Tides Spring Tides Follow)
[ "$out" = "already highlighted: Spring tides follow the full moon." ] || fail "again: $out"
if lib highlight Tides no such words 2>/dev/null; then fail "highlighted nothing"; fi
# One or two words never find a sentence, and the refusal says why.
for words in "spring" "spring tides" "spring, tides"; do
    # shellcheck disable=SC2086
    if out=$(lib highlight Tides $words 2>&1); then fail "highlighted by: $words"; fi
    [ "$out" = "nivlet-library: give three words or more of the sentence to highlight" ] || fail "few words: $out"
done

out=$(lib highlights Tides)
echo "$out" | grep -q '^Yellow  Tides · Sentence  ' || fail "listed: $out"
echo "$out" | grep -q '^  "Spring tides follow the full moon."$' || fail "listed text: $out"

out=$(lib mark-read Tides)
echo "$out" | grep -q '^  state: Read [A-Z][a-z][a-z] [0-9]*$' || fail "read: $out"
echo "$out" | grep -q '^  1  tokens 0-14  Read ' || fail "read section: $out"
if lib mark-read Tides 2 2>/dev/null; then fail "marked a section that is not there"; fi

# A deleted document's highlights stay, listed under its id.
id=$(sqlite3 "$folder/lib/library.sqlite" "SELECT id FROM documents")
# The sqlite3 command knows no tokenizer of the library's full-text tables and cannot delete
# their rows, so the triggers that would go first; those rows are left behind.
sqlite3 "$folder/lib/library.sqlite" "DROP TRIGGER documents_fts_delete; DROP TRIGGER passages_fts_delete;
PRAGMA foreign_keys = ON; DELETE FROM documents"
out=$(lib highlights "$id")
echo "$out" | grep -q '^Yellow  Tides · Removed · Sentence  ' || fail "removed: $out"
if lib read Nothing 2>/dev/null; then fail "read an unknown document"; fi
echo ok
