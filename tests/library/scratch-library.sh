# Sourced by the nivlet-library scripts, whose first argument is the tool under test: a
# scratch folder removed on exit, a fixed locale and time zone, and the helpers they share.
set -eu
tool=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 TZ=UTC

fail() { echo "FAIL: $*" >&2; exit 1; }
lib() { "$tool" --library "$folder/lib" "$@"; }
