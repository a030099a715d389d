#!/bin/sh
# A document's margin notes and the edits proposed for it, through nivlet-library: listing
# them, accepting and rejecting proposals, and refusing one whose block has changed since.
. "$(dirname "$0")/scratch-library.sh"
db="$folder/lib/library.sqlite"

printf 'The moon pulls the sea twice a day.\n\nSpring tides follow the full moon.\n' > "$folder/Tides.txt"
lib import "$folder/Tides.txt" > /dev/null
id=$(sqlite3 "$db" "SELECT id FROM documents")
key=$(sqlite3 "$db" "SELECT key FROM documents")
first=$(sqlite3 "$db" "SELECT json_extract(CAST(data AS TEXT), '\$.blocks[0]') FROM document_bodies")

out=$(lib notes Tides)
[ "$out" = "no notes in the margin of Tides ($id)" ] || fail "no notes yet: $out"
out=$(lib proposals Tides)
[ "$out" = "no edits wait for the reader in Tides ($id)" ] || fail "no proposals yet: $out"

# thread ID CREATED KIND MESSAGES: one stored margin thread on the first three words.
thread() {
    sqlite3 "$db" "INSERT INTO margin_threads (id, document_key, created_at, body) VALUES ('$1', $key, $2,
      '{\"id\":\"$1\",\"documentID\":\"$id\",\"kind\":\"$3\",\"range\":{\"first\":0,\"last\":2,\"quote\":\"The moon pulls\"},
        \"messages\":$4,\"createdAt\":$2}')"
    # A thread written straight into the file waits to be indexed for search; the next command
    # would do it and say so, so it is done here.
    lib notes Tides > /dev/null 2>&1
}
message() {  # WHO TEXT [EDIT]
    printf '{"id":"%s","who":"%s","text":"%s","sentences":[],"figures":[],"notFound":false,"dropped":0%s}' \
        "$(cat /proc/sys/kernel/random/uuid | tr a-f A-F)" "$1" "$2" "${3:+,\"edit\":$3}"
}
proposal() {  # ID BEFORE NEW-TEXT
    printf '{"id":"%s","documentID":"%s","edit":{"action":"replace","block":"b1","blocks":[{"id":"","kind":{"paragraph":{}},"runs":[{"text":"%s","marks":0}]}]},"before":%s,"asked":"shorter","why":"Says it once","state":"pending","createdAt":10}' \
        "$1" "$id" "$3" "$2"
}

thread 11111111-1111-4111-8111-111111111111 1 note "[$(message you 'Check the date')]"
thread 22222222-2222-4222-8222-222222222222 2 ask "[$(message you 'Why twice?'),$(message claude '')]"
p1=33333333-3333-4333-8333-333333333333
p2=44444444-4444-4444-8444-444444444444
thread 55555555-5555-4555-8555-555555555555 3 change "[$(message claude 'Says it once' "$(proposal $p1 "$first" 'Only the moon.')")]"

out=$(lib notes "$id")
expected="Tides ($id)
"'note  on "The moon pulls"
  you: Check the date
ask  on "The moon pulls"
  you: Why twice?'
[ "$out" = "$expected" ] || fail "notes: $out"

out=$(lib proposals Tides)
expected="Tides ($id)
$p1  replace b1
  why: Says it once
  | Only the moon."
[ "$out" = "$expected" ] || fail "proposals: $out"

out=$(lib accept $p1)
[ "$out" = "accepted: replace b1" ] || fail "accept: $out"
[ "$(sqlite3 "$db" "SELECT instr(CAST(data AS TEXT), 'Only the moon.') > 0 FROM document_bodies")" = 1 ] ||
    fail "the document was not changed"
out=$(lib proposals Tides)
[ "$out" = "no edits wait for the reader in Tides ($id)" ] || fail "none left: $out"
if out=$(lib accept $p1 2>&1); then fail "accepted twice"; fi
[ "$out" = "nivlet-library: That edit was already accepted" ] || fail "twice: $out"

# A proposal made against the words b1 had before: it no longer stands and changes nothing.
thread 66666666-6666-4666-8666-666666666666 4 change "[$(message claude 'Late' "$(proposal $p2 "$first" 'Too late.')")]"
before=$(sqlite3 "$db" "SELECT hex(data) FROM document_bodies")
if out=$(lib accept $p2 2>&1); then fail "accepted a stale edit"; fi
[ "$out" = "nivlet-library: That edit no longer fits the document: its block has changed or is gone" ] ||
    fail "stale: $out"
[ "$(sqlite3 "$db" "SELECT hex(data) FROM document_bodies")" = "$before" ] || fail "a stale edit changed the document"
out=$(lib reject $p2)
[ "$out" = "rejected: replace b1" ] || fail "reject: $out"

# Two processes accept the same edit at once: one applies it, the other is told it is decided,
# and the inserted block stands in the document once.
p3=88888888-8888-4888-8888-888888888888
insert=$(printf '{"id":"%s","documentID":"%s","edit":{"action":"insert","block":"b1","blocks":[{"id":"","kind":{"paragraph":{}},"runs":[{"text":"Neap tides are low.","marks":0}]}]},"asked":"more","why":"Adds one","state":"pending","createdAt":10}' "$p3" "$id")
thread 99999999-9999-4999-8999-999999999999 5 change "[$(message claude 'Adds one' "$insert")]"
lib accept $p3 > "$folder/one" 2>&1 & one=$!
lib accept $p3 > "$folder/two" 2>&1 & two=$!
wins=0
if wait $one; then wins=$((wins + 1)); fi
if wait $two; then wins=$((wins + 1)); fi
[ "$wins" = 1 ] || fail "accepted by $wins processes: $(cat "$folder/one" "$folder/two")"
out=$(sort "$folder/one" "$folder/two")
expected='accepted: insert after b1
nivlet-library: That edit was already accepted'
[ "$out" = "$expected" ] || fail "race: $out"
[ "$(sqlite3 "$db" "SELECT (length(CAST(data AS TEXT)) - length(replace(CAST(data AS TEXT), 'Neap tides', ''))) / 10 FROM document_bodies")" = 1 ] ||
    fail "the edit was applied more than once"

if lib accept not-an-id 2>/dev/null; then fail "took a bad id"; fi
if out=$(lib reject 77777777-7777-4777-8777-777777777777 2>&1); then fail "rejected nothing"; fi
[ "$out" = "nivlet-library: No proposed edit has that id" ] || fail "unknown: $out"
echo "ok"
