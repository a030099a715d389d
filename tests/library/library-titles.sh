#!/bin/sh
# Two documents of one title through nivlet-library: every listing shows which is which by id,
# a title that names both is refused with both listed, and forgetting one by its id erases that
# one only, after naming it.
. "$(dirname "$0")/scratch-library.sh"
mkdir "$folder/spring" "$folder/autumn"
printf 'Spring tides follow the full moon.\n' > "$folder/spring/Tides.txt"
printf 'Autumn gales raise the neap tides.\n' > "$folder/autumn/Tides.txt"
lib import "$folder/spring/Tides.txt" "$folder/autumn/Tides.txt" > /dev/null
spring=$(sqlite3 "$folder/lib/library.sqlite" "SELECT id FROM documents WHERE source_url LIKE '%spring%'")
autumn=$(sqlite3 "$folder/lib/library.sqlite" "SELECT id FROM documents WHERE source_url LIKE '%autumn%'")
[ -n "$spring" ] && [ -n "$autumn" ] && [ "$spring" != "$autumn" ] || fail "ids: $spring $autumn"

# Every listing that names a document shows its id.
out=$(lib projects)
echo "$out" | grep -qx "  Tides  $spring" || fail "projects, spring: $out"
echo "$out" | grep -qx "  Tides  $autumn" || fail "projects, autumn: $out"
out=$(lib search tides)
echo "$out" | grep -q "^[0-9]*\. Tides .*  $spring$" || fail "search, spring: $out"
echo "$out" | grep -q "^[0-9]*\. Tides .*  $autumn$" || fail "search, autumn: $out"
lib highlight "$spring" spring tides follow > /dev/null
out=$(lib highlights)
echo "$out" | grep -q "^Yellow  Tides · Sentence  .*  $spring$" || fail "highlights: $out"
out=$(lib notes "$autumn")
[ "$(echo "$out" | head -1)" = "no notes in the margin of Tides ($autumn)" ] || fail "notes: $out"
out=$(lib proposals "$spring")
[ "$(echo "$out" | head -1)" = "no edits wait for the reader in Tides ($spring)" ] || fail "proposals: $out"

# A title that names both is refused, for every command that takes a document, with both listed:
# id, kind, when added and where from.
for command in "forget Tides" "highlights Tides" "read Tides" "notes Tides" "highlight Tides the full moon"; do
    # shellcheck disable=SC2086
    if out=$(echo yes | lib $command 2>&1); then fail "$command: not refused: $out"; fi
    [ "$(echo "$out" | head -1)" = "nivlet-library: 2 documents are titled Tides; name one by its id:" ] ||
        fail "$command: refusal: $out"
    echo "$out" | grep -q "^  $spring  note  added .*  from $folder/spring/Tides.txt$" ||
        fail "$command: spring listed: $out"
    echo "$out" | grep -q "^  $autumn  note  added .*  from $folder/autumn/Tides.txt$" ||
        fail "$command: autumn listed: $out"
done
if lib file Tides Reading 2>/dev/null; then fail "filed a document of an ambiguous title"; fi
[ "$(sqlite3 "$folder/lib/library.sqlite" "SELECT count(*) FROM documents")" = 2 ] || fail "a refusal forgot"

# Forgetting by id names exactly what goes, and erases that document only.
out=$(echo yes | lib forget "$spring")
echo "$out" | grep -q "^Forget Tides? It takes 1 highlight with it\.$" || fail "question: $out"
echo "$out" | grep -qx "  $spring  note  added .*  from $folder/spring/Tides.txt" || fail "named: $out"
echo "$out" | grep -qx "forgot Tides ($spring)" || fail "forgot: $out"
[ "$(sqlite3 "$folder/lib/library.sqlite" "SELECT id FROM documents")" = "$autumn" ] || fail "the other stays"
out=$(lib search gales)
echo "$out" | grep -q "  $autumn$" || fail "the other is still found: $out"

# With one left, its title names it again.
out=$(lib read Tides)
[ "$(echo "$out" | head -1)" = "Tides" ] || fail "read by title: $out"
echo ok
