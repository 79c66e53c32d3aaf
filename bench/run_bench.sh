#!/usr/bin/env bash
# Times screenlift in the generated game directories against its baselines
# and checks the five goals; exits 1 when one of them fails.
#
#   run_bench.sh --screenlift PATH --make-dirs PATH --stream-search PATH --work DIR
#
# Needs hyperfine, strace and GNU time (/usr/bin/time). BENCH_RUNS and
# BENCH_WARMUP set hyperfine's --runs (default 20) and --warmup (default 3).
# Every run of every command starts on a fresh copy of its directory, since
# the tool writes into the directory it runs in.
set -euo pipefail

usage() {
    echo "usage: run_bench.sh --screenlift PATH --make-dirs PATH --stream-search PATH --work DIR" >&2
    exit 2
}

screenlift= make_dirs= stream_search= work=
while [[ $# -gt 0 ]]; do
    case $1 in
        --screenlift) screenlift=$2 ;;
        --make-dirs) make_dirs=$2 ;;
        --stream-search) stream_search=$2 ;;
        --work) work=$2 ;;
        *) usage ;;
    esac
    shift 2 || usage
done
[[ -n $screenlift && -n $make_dirs && -n $stream_search && -n $work ]] || usage
# Absolute, since the commands run inside the directories.
screenlift=$(realpath "$screenlift") make_dirs=$(realpath "$make_dirs")
stream_search=$(realpath "$stream_search") work=$(realpath -m "$work")

for tool in hyperfine strace /usr/bin/time; do
    if ! command -v "$tool" > /dev/null; then
        echo "run_bench.sh: $tool is missing (apt-get install hyperfine strace time)" >&2
        exit 2
    fi
done

runs=${BENCH_RUNS:-20}
warmup=${BENCH_WARMUP:-3}
directories=(typical large hostile hostile2x hostile4x)
source_root=$work/source
run_root=$work/run
results=$work/results
readonly max_rss_kib=8192

mkdir -p "$work" "$run_root" "$results"
echo "Generating the directories in $source_root"
"$make_dirs" "$source_root"

fresh_copy() { # directory name
    rm -rf "${run_root:?}/$1"
    cp -a "$source_root/$1" "$run_root/$1"
}

# The input files of a directory, in name order.
inputs_of() {
    (cd "$source_root/$1" && printf '%s\n' * | LC_ALL=C sort)
}

executables=(KEEN1.EXE KEEN2.EXE KEEN3.EXE KEEN4E.EXE KEEN5E.EXE KEEN6.EXE)

# hyperfine in a copy of source directory $1 at $2, each run on a fresh
# copy; the rest are pairs of a name and a command. Without a shell in
# between, so a run of a few milliseconds is measured as it is; the output of
# every command goes to /dev/null (the tool prints a line per row, over
# 100000 lines for the H = 65535 picture). Results go to $results/<name of $2>.
time_commands() {
    local source=$1 copy=$2
    shift 2
    local restore named=()
    restore="bash -c $(printf %q "rm -rf ./* && cp -a $(printf %q "$source")/. .")"
    while [[ $# -gt 0 ]]; do
        named+=(-n "$1" "$2")
        shift 2
    done
    rm -rf "$copy" && cp -a "$source" "$copy"
    (cd "$copy" && hyperfine --shell=none --style basic --output null \
        --warmup "$warmup" --runs "$runs" --prepare "$restore" \
        --export-json "$results/${copy##*/}.json" --export-csv "$results/${copy##*/}.csv" \
        "${named[@]}")
}

median_of() { # result name, command name
    awk -F, -v name="$2" '$1 == name {print $4}' "$results/$1.csv"
}

declare -A median bytes calls rss
for dir in "${directories[@]}"; do
    echo
    echo "== $dir"
    copy=$run_root/$dir
    mapfile -t inputs < <(inputs_of "$dir")
    bytes[$dir]=$(cd "$source_root/$dir" && stat -c %s "${inputs[@]}" | awk '{s += $1} END {print s}')
    time_commands "$source_root/$dir" "$copy" \
        screenlift "$(printf %q "$screenlift")" \
        cat "cat$(printf ' %q' "${inputs[@]}")" \
        stream_search "$(printf %q "$stream_search")$(printf ' %q' "${executables[@]}")"
    for name in screenlift cat stream_search; do
        median[$dir,$name]=$(median_of "$dir" "$name")
    done

    # System calls of one run, children included.
    fresh_copy "$dir"
    (cd "$copy" && strace -f -c -o "$results/$dir.strace" "$screenlift" > /dev/null)
    calls[$dir]=$(awk '$NF == "total" {print $4}' "$results/$dir.strace")

    # Peak resident size in KiB.
    fresh_copy "$dir"
    (cd "$copy" && /usr/bin/time -f %M -o "$results/$dir.rss" "$screenlift" > /dev/null)
    rss[$dir]=$(tail -n 1 "$results/$dir.rss")
done

# Each hostile picture alone (as 4MSC0001.BIN beside HEADER.000), to show
# which of them the hostile runs spend their time on.
pictures=()
for dir in hostile hostile2x hostile4x; do
    for picture in "$source_root/$dir"/[456]MSC000[12].BIN; do
        name=$dir-$(basename "$picture" .BIN)
        rm -rf "${source_root:?}/$name"
        mkdir -p "$source_root/$name"
        cp "$source_root/$dir/HEADER.000" "$source_root/$name/"
        cp "$picture" "$source_root/$name/4MSC0001.BIN"
        echo
        echo "== $name"
        time_commands "$source_root/$name" "$run_root/$name" screenlift "$(printf %q "$screenlift")"
        median[$name,screenlift]=$(median_of "$name" screenlift)
        pictures+=("$name")
    done
done

ms() { awk -v s="$1" 'BEGIN {printf "%.2f", s * 1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
# 0 when a <= b, else 1; as text, so that set -e leaves a failed goal alone.
at_most() { awk -v a="$1" -v b="$2" 'BEGIN {print (a <= b) ? 0 : 1}'; }

echo
echo "Medians of $runs runs (ms), system calls and peak resident size of one run"
format='%-10s %9s %10s %8s %13s %6s %8s %8s %6s %7s\n'
printf "$format" directory input_MiB screenlift cat stream_search x_cat x_search syscalls limit RSS_KiB
for dir in "${directories[@]}"; do
    limit=$((bytes[$dir] / 32768 + 1000))
    printf "$format" "$dir" \
        "$(awk -v b="${bytes[$dir]}" 'BEGIN {printf "%.1f", b / 1048576}')" \
        "$(ms "${median[$dir,screenlift]}")" "$(ms "${median[$dir,cat]}")" \
        "$(ms "${median[$dir,stream_search]}")" \
        "$(ratio "${median[$dir,screenlift]}" "${median[$dir,cat]}")" \
        "$(ratio "${median[$dir,screenlift]}" "${median[$dir,stream_search]}")" \
        "${calls[$dir]}" "$limit" "${rss[$dir]}"
done

echo
echo "Hostile pictures one at a time: median (ms), against the typical run, against the same picture at half the size"
printf '%-20s %10s %10s %10s\n' picture screenlift x_typical x_half
declare -A against_half
for name in "${pictures[@]}"; do
    single=${name#*-}
    half=
    case $name in
    hostile2x-*) half=hostile-$single ;;
    hostile4x-*) half=hostile2x-$single ;;
    esac
    against_half[$name]=-
    [[ -z $half ]] || against_half[$name]=$(ratio "${median[$name,screenlift]}" "${median[$half,screenlift]}")
    printf '%-20s %10s %10s %10s\n' "$name" "$(ms "${median[$name,screenlift]}")" \
        "$(ratio "${median[$name,screenlift]}" "${median[typical,screenlift]}")" "${against_half[$name]}"
done

failed=0
verdict() { # status (0 = met) and text
    if [[ $1 -eq 0 ]]; then
        echo "PASS  $2"
    else
        echo "FAIL  $2"
        failed=1
    fi
}

echo
echo "Goals"
verdict "$(at_most "${median[large,screenlift]}" "$(awk -v b="${median[large,stream_search]}" 'BEGIN {print 1.5 * b}')")" \
    "1. large: run within 1.5x the streaming search ($(ratio "${median[large,screenlift]}" "${median[large,stream_search]}")x)"

verdict "$(at_most "${median[typical,screenlift]}" "$(awk -v b="${median[typical,cat]}" 'BEGIN {print 2 * b}')")" \
    "2. typical: run within 2x cat ($(ratio "${median[typical,screenlift]}" "${median[typical,cat]}")x)"

status=0 detail=
for dir in "${directories[@]}"; do
    limit=$((bytes[$dir] / 32768 + 1000))
    detail+=" $dir ${calls[$dir]}/$limit"
    ((calls[$dir] <= limit)) || status=1
done
verdict $status "3. system calls <= input bytes / 32768 + 1000:$detail"

status=0 detail=
for dir in "${directories[@]}"; do
    detail+=" $dir ${rss[$dir]}"
    ((rss[$dir] < max_rss_kib)) || status=1
done
verdict $status "4. peak resident size < $max_rss_kib KiB:$detail"

# Goal 5 is about files: each hostile picture alone, at 4, 8 and 16 MiB.
# The whole hostile directories (six such files in one run) are shown for
# information.
status=0 worst_doubling=0 worst_times=0
for name in "${pictures[@]}"; do
    times_typical=$(ratio "${median[$name,screenlift]}" "${median[typical,screenlift]}")
    [[ $(at_most "$times_typical" 10) -eq 0 ]] || status=1
    worst_times=$(awk -v a="$worst_times" -v b="$times_typical" 'BEGIN {print (b > a) ? b : a}')
    if [[ ${against_half[$name]} != - ]]; then
        [[ $(at_most "${against_half[$name]}" 2) -eq 0 ]] || status=1
        worst_doubling=$(awk -v a="$worst_doubling" -v b="${against_half[$name]}" 'BEGIN {print (b > a) ? b : a}')
    fi
done
detail=" worst doubling ${worst_doubling}x, worst file ${worst_times}x typical (whole directories:"
for dir in hostile hostile2x hostile4x; do
    detail+=" $dir $(ratio "${median[$dir,screenlift]}" "${median[typical,screenlift]}")x"
done
detail+=" typical; hostile2x/hostile $(ratio "${median[hostile2x,screenlift]}" "${median[hostile,screenlift]}")x, hostile4x/hostile2x $(ratio "${median[hostile4x,screenlift]}" "${median[hostile2x,screenlift]}")x)"
verdict $status "5. hostile files of 4 to 16 MiB: doubling a file at most doubles its run, no file's run over 10x typical:$detail"

exit $failed
