#!/usr/bin/env bash
# Runs the day, the one-match analyzer and the after-the-matches loop on the
# fixture day against the stand-in server and keeps every output (standard
# output, standard error, status, every file written) in OUT_DIR, so that two
# builds can be compared byte for byte:
#
#   scripts/output-snapshot.sh BIN_DIR OUT_DIR [FAKE_SERVER]
#
# BIN_DIR holds corvane and corvane-*; FAKE_SERVER defaults to
# build/tests/fake-lottery-server. Times of day in the outputs are masked.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "$1" && pwd)"
out="$2"
server_exe="${3:-$here/build/tests/fake-lottery-server}"
rm -rf "$out" && mkdir -p "$out"
out="$(cd "$out" && pwd)"
work="$(mktemp -d)"
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$work"' EXIT

mkfifo "$work/stop"
"$server_exe" --shifted-day <"$work/stop" >"$work/server.log" &
exec 3>"$work/stop"
for _ in $(seq 100); do grep -q CORVANE_API_HOST "$work/server.log" 2>/dev/null && break; sleep 0.05; done
url="$(sed -n 's/^fake lottery server on //p' "$work/server.log")"

root="$work/root"
mkdir -p "$root"
cp "$here/tests/fixtures/day/graph_db_data.json" "$root/"
export CORVANE_ROOT="$root" CORVANE_RESOURCES="$root/resources" CORVANE_API_HOST="$url" CORVANE_SITE_HOST="$url"

step=0
run() {  # run NAME EXE ARGS...
  local name="$1" exe="$2"
  shift 2
  step=$((step + 1))
  local status=0
  "$bin/$exe" "$@" >"$out/$(printf %02d $step)-$name.out" 2>"$out/$(printf %02d $step)-$name.err" || status=$?
  echo "$status" >"$out/$(printf %02d $step)-$name.status"
}

run cli corvane --cli
run cli-dc corvane --cli --lambda-model dc
run analyze corvane-analyze 阿森纳 切尔西 --odds-win 2.10 --odds-draw 3.40 --odds-lose 3.20 --date 2026-12-01
run analyze-no-odds corvane-analyze 利物浦 曼城
run update-results corvane --update-results --days 14
run import-results corvane-graph import-results
run stats corvane-graph stats --json
run compare corvane --compare
run cli-after corvane --cli
run names corvane-names
exec 3>&-
wait

# Every file the runs left, logs aside (their lines carry times and pids).
(cd "$root" && find . -type f ! -path './logs/*' | sort) >"$out/files.list"
while read -r f; do
  dest="$out/files/${f#./}"
  mkdir -p "$(dirname "$dest")"
  case "$f" in
    *.db) sqlite3 "$root/$f" .dump >"$dest.sql" ;;
    *) cp "$root/$f" "$dest" ;;
  esac
done <"$out/files.list"

# Mask times of day and the temporary folder.
find "$out" -type f -exec sed -i -E \
  -e "s#$work#<work>#g" \
  -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?/<time>/g' \
  -e 's/_[0-9]{8}_[0-9]{4}\b/_<stamp>/g' -e 's/ [0-9]+ms / <n>ms /g' {} +
echo "outputs in $out"
