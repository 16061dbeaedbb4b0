#!/usr/bin/env bash
# Runs fuzz targets one after the other for the same time each:
#   fuzz/run.sh BUILD_DIR SECONDS TARGET...
# First each input that once made the target fail (fuzz/regressions/TARGET/) is run once,
# so a fault that is still there or comes back is named at once. Then the target fuzzes from
# its working corpus (BUILD_DIR/corpus/TARGET, where libFuzzer adds what it finds new) and
# the seeds (BUILD_DIR/seeds/TARGET); a known fault thus costs no fuzzing time. Inputs that
# crash or hang while fuzzing are kept in BUILD_DIR/crashes/TARGET/, the whole output in
# BUILD_DIR/logs/.
# Every target gets its run; the exit status is 1 when anything failed.
set -uo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 BUILD_DIR SECONDS TARGET..." >&2
    exit 2
fi
# Absolute: a target may change its working folder (fuzz_cli runs in a scratch folder).
build=$(cd "$1" && pwd)
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

# A slower input than this counts as a hang. Memory: the picture loader accepts pictures of
# 100 megapixels, which with the sanitizers' overhead need more than libFuzzer's 2 GB default.
timeout=${FUZZ_TIMEOUT:-25}
rss_mb=${FUZZ_RSS_MB:-4096}

# The report in a libFuzzer log: from the line before the first error (a sanitizer's, a hang,
# or what the target printed before aborting) to the input's name, at most 40 lines.
report() {
    awk '/ERROR|runtime error|ALARM/ && !shown { print previous; shown = 1 }
         shown && n++ < 40 { print } { previous = $0 }' "$1"
}

mkdir -p "$build/logs"
failed=()
runs=0
for target in "$@"; do
    exe=$build/fuzz/$target
    if [ ! -x "$exe" ]; then
        echo "$exe is missing: build the fuzz targets first" >&2
        exit 2
    fi
    corpus=$build/corpus/$target
    crashes=$build/crashes/$target
    log=$build/logs/$target.log
    # Copies of known inputs go apart from what fuzzing finds.
    replays=$build/replays/$target
    mkdir -p "$corpus" "$crashes" "$replays"
    options=(-timeout="$timeout" -rss_limit_mb="$rss_mb")

    for input in "$here/regressions/$target"/*; do
        [ -f "$input" ] || continue
        runs=$((runs + 1))
        replay_log=$replays/${input##*/}.log
        if "$exe" "${options[@]}" -artifact_prefix="$replays/" "$input" >"$replay_log" 2>&1; then
            echo "== $target: ${input#"$here"/} passes"
        else
            failed+=("$target:${input##*/}")
            echo "-- $target fails on ${input#"$here"/} ($replay_log):"
            report "$replay_log"
        fi
    done

    runs=$((runs + 1))
    echo "== $target: $seconds s"
    if "$exe" "${options[@]}" -artifact_prefix="$crashes/" -max_total_time="$seconds" \
        -print_final_stats=1 "$corpus" "$build/seeds/$target" >"$log" 2>&1; then
        # The last status line carries the coverage; stat:: lines the executions and time.
        grep -E '^#[0-9]+' "$log" | tail -n 1
        grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log"
    else
        failed+=("$target")
        echo "-- $target failed ($log):"
        report "$log"
        echo "-- kept in $crashes/:"
        ls -l "$crashes"
    fi
done

echo "fuzz: $((runs - ${#failed[@]})) passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing failed in: ${failed[*]}" >&2
    exit 1
fi
