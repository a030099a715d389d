#!/bin/sh
# A folder of real files imported with nivlet-library: killed with SIGKILL in the middle of
# the run, run again and stopped with SIGINT, then run to the end; every file must end up
# imported exactly once.
#   bulk-import.sh NIVLET-LIBRARY SOURCE-FOLDER
set -eu
tool=$1
source=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

in=$folder/in
mkdir -p "$in/notes" "$in/more" "$in/.hidden"
i=1
while [ $i -le 300 ]; do
    printf '# Note %d\n\nKeeper %d of the light watches the tides.\n' $i $i > "$in/notes/note$i.md"
    i=$((i + 1))
done
cp "$source/README.md" "$source/docs/architecture.md" "$source/docs/benchmarks.md" "$in/"
printf 'Gr\374\337e aus K\366ln\n' > "$in/latin1.txt"
printf 'caf\303\251 na\303\257ve \342\202\254\n' > "$in/utf8.txt"
printf 'smart \223zorblax\224 for \200 5\n' > "$in/cp1252.txt"
printf 'quagga in sixteen bits\n' | iconv -t UTF-16 > "$in/utf16.txt"
printf 'okapi in thirtytwo bits\n' | iconv -t UTF-32 > "$in/utf32.text"
printf 'not to be imported: wombatine\n' > "$in/.hidden/secret.md"
cp /bin/true "$in/more/program"
: > "$in/empty.md"
pdf=$(find /usr/share/doc -name '*.pdf' -size -2M 2>/dev/null | head -n 1 || true)
# A Word document and a damaged one, read in the reader process.
cp "$source/tests/fixtures/docx/pandoc.docx" "$in/more/tides.docx"
printf 'PK\003\004 not really a package' > "$in/more/broken.docx"
texts=309
if [ -n "$pdf" ]; then cp "$pdf" "$in/more/paper.pdf"; texts=310; fi
failures=3

: > "$folder/first.log"
: > "$folder/second.log"

# Starts a run in the background writing to LOG; returns once it has imported 20 files.
start_run() {
    log=$1
    shift
    "$tool" --library "$folder/lib" import "$@" > "$log" 2>&1 &
    pid=$!
    tries=0
    until [ "$(grep -c '^imported' "$log" || true)" -ge 20 ]; do
        tries=$((tries + 1))
        [ $tries -lt 6000 ] || fail "the run imported nothing: $(cat "$log")"
        sleep 0.01
    done
}

# Killed: nothing of the run's own bookkeeping happens.
start_run "$folder/first.log" "$in"
kill -9 $pid
wait $pid 2>/dev/null && fail "the first run ended by itself"
grep -q '^queue:' "$folder/first.log" && fail "the first run finished before it was killed"

# Interrupted: the run stops at once, says so, and leaves the rest queued.
start_run "$folder/second.log"
kill -INT $pid
wait $pid 2>/dev/null && fail "the second run ended by itself"
grep -q '^stopped; this run: imported [1-9][0-9]*, .*; left in the queue: [1-9][0-9]*$' "$folder/second.log" ||
    fail "stop: $(tail -n 2 "$folder/second.log")"

"$tool" --library "$folder/lib" import > "$folder/third.log" 2>&1 || true
grep -q '^this run: .*; left in the queue: 0$' "$folder/third.log" || fail "queue: $(tail -n 3 "$folder/third.log")"
cat "$folder/first.log" "$folder/second.log" "$folder/third.log" > "$folder/both.log"
[ "$(grep -c '^failed' "$folder/both.log")" -eq $failures ] || fail "failures: $(grep '^failed' "$folder/both.log")"
grep -q "^failed $in/more/program: Couldn't read program$" "$folder/both.log" || fail "binary"
grep -q "^failed $in/empty.md: No readable text$" "$folder/both.log" || fail "empty file"
grep -q "^failed $in/more/broken.docx: Couldn't read broken.docx$" "$folder/both.log" || fail "broken docx"

out=$("$tool" --library "$folder/lib" open)
echo "$out" | grep -q "^  documents: $texts rows$" || fail "documents: $out"
imported=$(grep -c '^imported' "$folder/both.log")
again=$(grep -c '^already in the library' "$folder/both.log" || true)
# A file whose document was saved just before the kill is found again as its own duplicate; one
# whose queue item was also marked done may lose its line to the kill (the count above holds it).
[ $((imported + again)) -ge $((texts - 1)) ] && [ "$imported" -le $texts ] || fail "imported $imported, again $again"

# The titles of the documents whose passages a search lists, best first, each once.
titles() {
    "$tool" --library "$folder/lib" search "$1" |
        sed -n 's/^[0-9]*\. \(.*\) (\(block [0-9]*\|note\)) match [0-9.]*  [0-9A-F-]*$/\1/p' | sed 's/ · .*//' | awk '!seen[$0]++'
}
[ "$(titles Köln)" = "latin1" ] || fail "latin-1"
[ "$(titles zorblax)" = "cp1252" ] || fail "windows-1252"
[ "$(titles naïve)" = "utf8" ] || fail "utf-8"
[ "$(titles quagga)" = "utf16" ] || fail "utf-16"
[ "$(titles okapi)" = "utf32" ] || fail "utf-32"
# A word the Word document holds and no other imported file does.
r=$(titles bulges); [ "$r" = "Field Notes on Tides" ] || fail "docx: $r"
[ -z "$(titles wombatine)" ] || fail "hidden file"
echo ok
