#!/usr/bin/env bash
# Times screenlift in the generated game directories against `cat` of the
# same input files and checks the goals; exits 1 when one of them fails.
#
#   run_bench.sh --screenlift PATH --make-dirs PATH --run-rounds PATH --work DIR
#
# Needs strace and GNU time (/usr/bin/time). BENCH_RUNS (default 20) and
# BENCH_WARMUP (default 3) set the rounds timed and the rounds run first
# untimed. Each round runs the tool and `cat` right after each other, in
# alternating order; the ratios are medians of the per-round ratios.
set -euo pipefail

usage() {
    echo "usage: run_bench.sh --screenlift PATH --make-dirs PATH --run-rounds PATH --work DIR" >&2
    exit 2
}

screenlift= make_dirs= run_rounds= work=
while [[ $# -gt 0 ]]; do
    case $1 in
        --screenlift) screenlift=$2 ;;
        --make-dirs) make_dirs=$2 ;;
        --run-rounds) run_rounds=$2 ;;
        --work) work=$2 ;;
        *) usage ;;
    esac
    shift 2 || usage
done
[[ -n $screenlift && -n $make_dirs && -n $run_rounds && -n $work ]] || usage
# Absolute, since the commands run inside the directories.
screenlift=$(realpath "$screenlift") make_dirs=$(realpath "$make_dirs")
run_rounds=$(realpath "$run_rounds") work=$(realpath -m "$work")

for tool in strace /usr/bin/time; do
    if ! command -v "$tool" > /dev/null; then
        echo "run_bench.sh: $tool is missing (apt-get install strace time)" >&2
        exit 2
    fi
done

runs=${BENCH_RUNS:-20}
warmup=${BENCH_WARMUP:-3}
contents=(exe-random exe-zeros exe-code exe-last-wrong exe-fd-00 exe-middle-wrong)
directories=("${contents[@]}" typical pictures large hostile hostile2x hostile4x)
source_root=$work/source
run_root=$work/run
results=$work/results
readonly max_rss_kib=8192

mkdir -p "$work" "$run_root" "$results"
echo "Generating the directories in $source_root"
"$make_dirs" "$source_root"
sync

fresh_copy() { # directory name
    rm -rf "${run_root:?}/$1"
    cp -a "$source_root/$1" "$run_root/$1"
}

# Rounds of the tool and cat in a copy of source directory $1; the rest are
# extra arguments of run_rounds. Sets the medians of the tool's and cat's
# times and of the ratio in $median.
declare -A median bytes calls rss
time_rounds() {
    local name=$1
    shift
    "$run_rounds" "$screenlift" "$source_root/$name" "$run_root/$name" "$runs" "$warmup" "$@" \
        > "$results/$name.rounds"
    read -r _ median[$name,screenlift] median[$name,cat] median[$name,ratio] \
        < <(tail -n 1 "$results/$name.rounds")
}

for dir in "${directories[@]}"; do
    echo "== $dir"
    bytes[$dir]=$(find "$source_root/$dir" -maxdepth 1 -type f -printf '%s\n' | awk '{s += $1} END {print s}')
    time_rounds "$dir"

    # System calls of one run, children included.
    fresh_copy "$dir"
    (cd "$run_root/$dir" && strace -f -c -o "$results/$dir.strace" "$screenlift" > /dev/null)
    calls[$dir]=$(awk '$NF == "total" {print $4}' "$results/$dir.strace")

    # Peak resident size in KiB.
    fresh_copy "$dir"
    (cd "$run_root/$dir" && /usr/bin/time -f %M -o "$results/$dir.rss" "$screenlift" > /dev/null)
    rss[$dir]=$(tail -n 1 "$results/$dir.rss")
    rm -rf "${run_root:?}/$dir"
done

# Each hostile picture alone (as 4MSC0001.BIN beside HEADER.000), to show
# which of them the hostile runs spend their time on.
pictures=()
declare -A against_half # per doubled picture: its per-round ratio to its half
for dir in hostile hostile2x hostile4x; do
    for picture in "$source_root/$dir"/[456]MSC000[12].BIN; do
        name=$dir-$(basename "$picture" .BIN)
        rm -rf "${source_root:?}/$name"
        mkdir -p "$source_root/$name"
        cp "$source_root/$dir/HEADER.000" "$source_root/$name/"
        cp "$picture" "$source_root/$name/4MSC0001.BIN"
        echo "== $name"
        # A doubled file is timed beside the one of half its size, round by
        # round, so that its ratio to it is not at the mercy of the noise.
        half=
        case $dir in
        hostile2x) half=hostile-$(basename "$picture" .BIN) ;;
        hostile4x) half=hostile2x-$(basename "$picture" .BIN) ;;
        esac
        against_half[$name]=-
        if [[ -z $half ]]; then
            time_rounds "$name" --alone
        else
            time_rounds "$name" --beside "$source_root/$half"
            against_half[$name]=$(awk -v r="${median[$name,ratio]}" 'BEGIN {printf "%.2f", r}')
        fi
        rm -rf "${run_root:?}/$name" "${run_root:?}/$name-beside"
        pictures+=("$name")
    done
done

ms() { awk -v s="$1" 'BEGIN {printf "%.2f", s * 1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
# 0 when a <= b, else 1; as text, so that set -e leaves a failed goal alone.
at_most() { awk -v a="$1" -v b="$2" 'BEGIN {print (a <= b) ? 0 : 1}'; }

# The goal of each directory's ratio to cat, - where there is none.
declare -A goal
for dir in "${contents[@]}"; do goal[$dir]=1.1; done
goal[typical]=0.8
goal[pictures]=1.3
for dir in large hostile hostile2x hostile4x; do goal[$dir]=-; done

echo
echo "Medians of $runs rounds: times (ms), the median of the per-round ratios to cat, system calls and peak resident size of one run"
format='%-17s %9s %10s %8s %6s %5s %8s %6s %7s\n'
printf "$format" directory input_MiB screenlift cat x_cat goal syscalls limit RSS_KiB
for dir in "${directories[@]}"; do
    limit=$((bytes[$dir] / 32768 + 1000))
    printf "$format" "$dir" \
        "$(awk -v b="${bytes[$dir]}" 'BEGIN {printf "%.1f", b / 1048576}')" \
        "$(ms "${median[$dir,screenlift]}")" "$(ms "${median[$dir,cat]}")" \
        "$(awk -v r="${median[$dir,ratio]}" 'BEGIN {printf "%.2f", r}')" "${goal[$dir]}" \
        "${calls[$dir]}" "$limit" "${rss[$dir]}"
done

echo
echo "Hostile pictures one at a time: median (ms), against the typical run, against the same picture at half the size (the median of per-round ratios, timed beside it)"
printf '%-20s %10s %10s %10s\n' picture screenlift x_typical x_half
for name in "${pictures[@]}"; do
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
status=0 detail=
for dir in "${contents[@]}"; do
    detail+=" ${dir#exe-} $(awk -v r="${median[$dir,ratio]}" 'BEGIN {printf "%.2f", r}')x"
    [[ $(at_most "${median[$dir,ratio]}" 1.1) -eq 0 ]] || status=1
done
verdict $status "1. every executable content: run within 1.1x cat:$detail"

for dir in typical pictures; do
    number=2 what="typical directory"
    [[ $dir == typical ]] || number=3 what="pictures alone"
    verdict "$(at_most "${median[$dir,ratio]}" "${goal[$dir]}")" \
        "$number. $what: run within ${goal[$dir]}x cat ($(awk -v r="${median[$dir,ratio]}" 'BEGIN {printf "%.2f", r}')x)"
done

status=0 detail=
for dir in "${directories[@]}"; do
    limit=$((bytes[$dir] / 32768 + 1000))
    detail+=" ${dir#exe-} ${calls[$dir]}/$limit"
    ((calls[$dir] <= limit)) || status=1
done
verdict $status "4. system calls <= input bytes / 32768 + 1000:$detail"

status=0 detail=
for dir in "${directories[@]}"; do
    detail+=" ${dir#exe-} ${rss[$dir]}"
    ((rss[$dir] < max_rss_kib)) || status=1
done
verdict $status "5. peak resident size < $max_rss_kib KiB:$detail"

# Goal 6 is about files: each hostile picture alone, at 4, 8 and 16 MiB.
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
verdict $status "6. hostile files of 4 to 16 MiB: doubling a file at most doubles its run, no file's run over 10x typical:$detail"

# Goal 7: the commands beside the run keep their memory under 64 MiB for any
# input they take: `pack` of the largest BMP (268 MB) and `show --png` of
# the largest file (16 MiB).
readonly max_command_rss_kib=65536
commands=$run_root/commands
rm -rf "$commands" && mkdir -p "$commands"
(cd "$commands" && /usr/bin/time -f %M -o pack.rss "$screenlift" pack "$source_root/commands/PACK.BMP" PACK.BIN)
(cd "$commands" && /usr/bin/time -f %M -o show.rss "$screenlift" show --png SHOW.png "$source_root/commands/SHOW.BMP")
pack_rss=$(tail -n 1 "$commands/pack.rss") show_rss=$(tail -n 1 "$commands/show.rss")
rm -rf "$commands"
verdict "$((pack_rss < max_command_rss_kib && show_rss < max_command_rss_kib ? 0 : 1))" \
    "7. peak resident size of the commands < $max_command_rss_kib KiB: pack of a 268 MB BMP $pack_rss, show --png of a 16 MiB BMP $show_rss"

exit $failed
