#!/usr/bin/env bash
# Times screenlift in the generated game directories against `cat` of the
# same input files and checks the goals; exits 1 when one of them fails.
#
#   run_bench.sh --screenlift PATH --make-dirs PATH --run-rounds PATH --work DIR
#
# Needs strace and GNU time (/usr/bin/time). BENCH_RUNS (default 20) and
# BENCH_WARMUP (default 3) set the rounds timed and the rounds run first
# untimed. Each round runs the tool and `cat` right after each other, in
# alternating order; the ratios are medians of the per-round ratios. The
# tool timed against itself the same way gives each figure its noise band:
# a goal missed by less than the band is shown, one missed beyond it fails.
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

# Rounds of the tool and cat (or what the extra arguments of run_rounds
# put in its place) in a copy of source directory $2, kept as $1. Sets the
# medians of the two times and of the per-round ratio in $median.
declare -A median bytes calls rss band
time_rounds() {
    local key=$1 name=$2
    shift 2
    "$run_rounds" "$screenlift" "$source_root/$name" "$run_root/$name" "$runs" "$warmup" "$@" \
        > "$results/$key.rounds"
    read -r _ median[$key,screenlift] median[$key,cat] median[$key,ratio] \
        < <(tail -n 1 "$results/$key.rounds")
}

# The tool against itself in source directory $1, as time_rounds times it.
# Its noise band, in $band, is the 95% confidence interval of the median of
# those per-round ratios, read off their order statistics (no assumption on
# how the noise is spread): a median of this many rounds whose true value
# is 1 falls inside it 19 times in 20.
time_self() {
    local name=$1
    "$run_rounds" "$screenlift" "$source_root/$name" "$run_root/$name" "$runs" "$warmup" \
        --against "$screenlift" > "$results/$name.self"
    read -r band[$name,low] band[$name,high] < <(awk '$1 != "median" {print $4}' "$results/$name.self" |
        sort -g | awk '{ratio[NR] = $1}
            END {
                half = 1.96 * sqrt(NR) / 2
                low = int(NR / 2 - half)
                high = 1 + NR / 2 + half
                high = high == int(high) ? high : int(high) + 1
                if (low < 1) low = 1
                if (high > NR) high = NR
                print ratio[low], ratio[high]
            }')
}

for dir in "${directories[@]}"; do
    echo "== $dir"
    bytes[$dir]=$(find "$source_root/$dir" -maxdepth 1 -type f -printf '%s\n' | awk '{s += $1} END {print s}')
    time_rounds "$dir" "$dir"
    time_self "$dir"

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
declare -A against_typical # per picture: its per-round ratio to the typical run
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
        time_rounds "$name" "$name" --beside "$source_root/typical"
        against_typical[$name]=${median[$name,ratio]}
        time_self "$name"
        against_half[$name]=-
        if [[ -n $half ]]; then
            time_rounds "$name-half" "$name" --beside "$source_root/$half"
            against_half[$name]=${median[$name-half,ratio]}
        fi
        rm -rf "${run_root:?}/$name" "${run_root:?}/$name-beside"
        pictures+=("$name")
    done
done

ms() { awk -v s="$1" 'BEGIN {printf "%.2f", s * 1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
two() { awk -v r="$1" 'BEGIN {printf "%.2f", r}'; }
three() { awk -v r="$1" 'BEGIN {printf "%.3f", r}'; }
# As text, so that set -e leaves a failed goal alone: 0 when a <= b, else 1.
at_most() { awk -v a="$1" -v b="$2" 'BEGIN {print (a <= b) ? 0 : 1}'; }
# Ratio $1 against goal $2 with the noise band of directory $3: 0 when met,
# 1 when missed by no more than the band's top allows, 2 when missed beyond.
judge() {
    awk -v r="$1" -v goal="$2" -v high="${band[$3,high]}" \
        'BEGIN {print (r <= goal) ? 0 : (r <= goal * high) ? 1 : 2}'
}
worse() { echo $(($1 > $2 ? $1 : $2)); }
noise() { echo "$(three "${band[$1,low]}")-$(three "${band[$1,high]}")"; }

# The goal of each directory's ratio to cat, - where there is none.
declare -A goal
for dir in "${contents[@]}"; do goal[$dir]=1.1; done
goal[typical]=0.8
goal[pictures]=1.3
for dir in large hostile hostile2x hostile4x; do goal[$dir]=-; done

echo
echo "Medians of $runs rounds: times (ms), the median of the per-round ratios to cat, the noise band (the tool against itself), system calls and peak resident size of one run"
format='%-17s %9s %10s %8s %6s %5s %12s %8s %6s %7s\n'
printf "$format" directory input_MiB screenlift cat x_cat goal noise_band syscalls limit RSS_KiB
for dir in "${directories[@]}"; do
    limit=$((bytes[$dir] / 32768 + 1000))
    printf "$format" "$dir" \
        "$(awk -v b="${bytes[$dir]}" 'BEGIN {printf "%.1f", b / 1048576}')" \
        "$(ms "${median[$dir,screenlift]}")" "$(ms "${median[$dir,cat]}")" \
        "$(two "${median[$dir,ratio]}")" "${goal[$dir]}" "$(noise "$dir")" \
        "${calls[$dir]}" "$limit" "${rss[$dir]}"
done

echo
echo "Hostile pictures one at a time: median (ms), against the typical run and against the same picture at half the size (medians of per-round ratios, each timed beside the other), the noise band"
format='%-20s %10s %10s %10s %12s\n'
printf "$format" picture screenlift x_typical x_half noise_band
for name in "${pictures[@]}"; do
    half=-
    [[ ${against_half[$name]} == - ]] || half=$(two "${against_half[$name]}")
    printf "$format" "$name" "$(ms "${median[$name,screenlift]}")" \
        "$(two "${against_typical[$name]}")" "$half" "$(noise "$name")"
done

failed=0
verdict() { # status (0 met, 1 missed within the noise band, 2 missed beyond it) and text
    case $1 in
    0) echo "PASS  $2" ;;
    1) echo "NOISE $2 (missed by less than the noise band)" ;;
    *)
        echo "FAIL  $2"
        failed=1
        ;;
    esac
}

echo
echo "Goals"
status=0 detail=
for dir in "${contents[@]}"; do
    detail+=" ${dir#exe-} $(two "${median[$dir,ratio]}")x ($(noise "$dir"))"
    status=$(worse "$status" "$(judge "${median[$dir,ratio]}" 1.1 "$dir")")
done
verdict "$status" "1. every executable content: run within 1.1x cat (noise band):$detail"

for dir in typical pictures; do
    number=2 what="typical directory"
    [[ $dir == typical ]] || number=3 what="pictures alone"
    verdict "$(judge "${median[$dir,ratio]}" "${goal[$dir]}" "$dir")" \
        "$number. $what: run within ${goal[$dir]}x cat ($(two "${median[$dir,ratio]}")x, noise band $(noise "$dir"))"
done

status=0 detail=
for dir in "${directories[@]}"; do
    limit=$((bytes[$dir] / 32768 + 1000))
    detail+=" ${dir#exe-} ${calls[$dir]}/$limit"
    ((calls[$dir] <= limit)) || status=2
done
verdict $status "4. system calls <= input bytes / 32768 + 1000:$detail"

status=0 detail=
for dir in "${directories[@]}"; do
    detail+=" ${dir#exe-} ${rss[$dir]}"
    ((rss[$dir] < max_rss_kib)) || status=2
done
verdict $status "5. peak resident size < $max_rss_kib KiB:$detail"

# Goal 6 is about files: each hostile picture alone, at 4, 8 and 16 MiB.
# The whole hostile directories (six such files in one run) are shown for
# information.
status=0 worst_doubling=0 worst_times=0
for name in "${pictures[@]}"; do
    times_typical=${against_typical[$name]}
    status=$(worse "$status" "$(judge "$times_typical" 10 "$name")")
    worst_times=$(awk -v a="$worst_times" -v b="$times_typical" 'BEGIN {print (b > a) ? b : a}')
    if [[ ${against_half[$name]} != - ]]; then
        status=$(worse "$status" "$(judge "${against_half[$name]}" 2 "$name")")
        worst_doubling=$(awk -v a="$worst_doubling" -v b="${against_half[$name]}" 'BEGIN {print (b > a) ? b : a}')
    fi
done
detail=" worst doubling $(two "$worst_doubling")x, worst file $(two "$worst_times")x typical (whole directories:"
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
verdict "$((pack_rss < max_command_rss_kib && show_rss < max_command_rss_kib ? 0 : 2))" \
    "7. peak resident size of the commands < $max_command_rss_kib KiB: pack of a 268 MB BMP $pack_rss, show --png of a 16 MiB BMP $show_rss"

exit $failed
