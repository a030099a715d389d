#!/bin/sh
# Forgets a document and then everything through nivlet-library: the counts are shown and a
# "yes" asked for first, a refusal changes nothing, and afterwards no file under the library
# folder holds the document's words, backups included.
. "$(dirname "$0")/scratch-library.sh"
holds() { grep -rlai "$1" "$folder/lib" || true; }

printf 'The quokka zephyrine ballad drifts over the marshes.\n' > "$folder/Marsh.txt"
printf 'Moons pull the sea twice a day.\n' > "$folder/Tides.txt"
lib import "$folder/Marsh.txt" "$folder/Tides.txt" > /dev/null
lib highlight Marsh quokka zephyrine ballad > /dev/null
lib backup > /dev/null
[ -n "$(holds zephyrin)" ] || fail "the words are there before"

out=$(echo no | lib forget Marsh) && fail "a refusal succeeded"
echo "$out" | grep -q '^Forget Marsh? It takes 1 highlight with it\.$' || fail "counts: $out"
echo "$out" | grep -q "^Forget removes it from the library, the search index, the log and the app's own backups\.$" ||
    fail "reaches: $out"
echo "$out" | grep -q 'nothing forgotten' || fail "refused: $out"
[ -n "$(holds zephyrin)" ] || fail "a refusal forgot"

out=$(echo yes | lib forget Marsh)
echo "$out" | grep -q '^forgot Marsh ([0-9A-F-]*)$' || fail "forgot: $out"
[ -z "$(holds zephyrin)" ] || fail "left in: $(holds zephyrin)"
out=$(lib search moons)
echo "$out" | grep -q 'Tides' || fail "the other document stays: $out"

if echo yes | lib forget Marsh 2>/dev/null; then fail "forgot a document that is gone"; fi

out=$(echo yes | lib forget --everything)
echo "$out" | grep -q '^Forget everything? 1 document and 1 backup go\.$' || fail "everything counts: $out"
echo "$out" | grep -q '^forgot everything$' || fail "everything: $out"
[ -z "$(ls -A "$folder/lib/Backups")" ] || fail "backups left"
[ -z "$(holds moons)" ] || fail "left in: $(holds moons)"
echo ok
