#!/usr/bin/env bash
# Times tarsel side by side with its peers on large synthetic inputs (and on wine's DLLs and
# EXEs when they are installed), output to /dev/null, and prints a table of median seconds,
# ratios (peer time / tarsel time), peak memory and the targets.
#
#   bench/run.sh [--build DIR] [--inputs DIR] [--tarsel BINARY] [--runs N] [--timeout S]
#                [--only ROW,ROW...] [--no-build] [--baseline BINARY] [--instructions]
#                [--variant LABEL=BINARY]... [--start-rounds N]
#
# Rows: hex exports pdata object archive wine modern start json. Defaults: --build bench/build
# (Release), --inputs BUILD/inputs, --runs 5, --timeout 600 (seconds per run; a run that
# takes longer is reported as a timeout and not repeated).
#
# The modern row prices --modern against the default report on real files (those of
# scripts/fetch-real-files.sh in build-real/): wine's DLLs and EXEs, one process per file,
# with -A, and llvm-readobj-15 on the same files for scale; start-up on a small unsigned
# image (samples/sample.exe), 200 processes per run; Debian's signed EFI images beside
# `openssl dgst -sha256` and `sha256sum` of the same file, the speed of the hash; Mono's
# mscorlib.dll, whose .NET metadata --modern reads, against the default report. Its
# commands take turns within each run, so a busy machine slows them alike; read the
# ratios of its own table, not the seconds. `--baseline BINARY` adds another tarsel (an
# older build) to the start-up rows. `--instructions` also counts the instructions of the
# same jobs under callgrind (the wine files in one process; start-up; the signed images),
# which repeat exactly where the wall times of a shared machine do not.
#
# The start row prices what a process pays to start and to load libcrypto, with
# bench/spawn_timer.cpp (the commands take turns, one process each, spawned directly; the
# median of the rounds): start-up on samples/sample.exe beside /bin/true (--start-rounds,
# default 1000); the first 300 DLLs of wine's x86_64 folder, one process per file, beside
# `objdump -x` (--runs rounds); --modern beside the default report on both; Debian's signed EFI
# images under --modern (100 rounds). Each `--variant LABEL=BINARY` (another build, e.g. from
# bench/build-variants.sh) joins every one of them; the targets compare tarsel with the
# variants labelled `before` (the build before libcrypto was linked in; --baseline is
# taken for it too) and `static` (libcrypto.a linked into the program).
# The json row prices --json against the text report, in turns as the modern row does: on
# the DLLs of libwine (build-real/libwine), one process per file and one process for all,
# without and with --modern; beside them `readpe -f json` (Debian package pev; one file per
# process, it reads one) and pefile's dump_dict() as JSON (python3-pefile), per file and in
# one process, each peer run once when a run is long; and the peak memory of -H --json on
# the 256 MB hex-dump input (the file's pages count, as in the hex row).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$ROOT/bench/build
INPUTS=
TARSEL=
RUNS=5
TIMEOUT=600
ONLY=hex,exports,pdata,object,archive,wine,modern,start,json
BASELINE=
VARIANTS=()
START_ROUNDS=1000
INSTRUCTIONS=0
DO_BUILD=1

while [[ $# -gt 0 ]]; do
    case $1 in
    --build) BUILD=$2; shift 2 ;;
    --inputs) INPUTS=$2; shift 2 ;;
    --tarsel) TARSEL=$2; DO_BUILD=0; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --timeout) TIMEOUT=$2; shift 2 ;;
    --only) ONLY=$2; shift 2 ;;
    --baseline) BASELINE=$2; shift 2 ;;
    --variant) VARIANTS+=("$2"); shift 2 ;;
    --start-rounds) START_ROUNDS=$2; shift 2 ;;
    --instructions) INSTRUCTIONS=1; shift ;;
    --no-build) DO_BUILD=0; shift ;;
    -h|--help) sed -n '2,40p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
BUILD=$(mkdir -p "$BUILD" && cd "$BUILD" && pwd)
INPUTS=${INPUTS:-$BUILD/inputs}
mkdir -p "$INPUTS"
TARSEL=${TARSEL:-$BUILD/tarsel}
WORK=$BUILD/run
mkdir -p "$WORK"

wanted() { [[ ",$ONLY," == *",$1,"* ]]; }

# ---------------------------------------------------------------------------------------
# Tools. A missing one is installed when we are root and apt-get exists; otherwise the rows
# that need it are skipped.

OBJDUMP=x86_64-w64-mingw32-objdump
READOBJ=llvm-readobj-15
LLVM_OBJDUMP=llvm-objdump-15
TIME=/usr/bin/time

APT_UPDATED=0
need() {  # need COMMAND PACKAGE
    command -v "$1" >/dev/null 2>&1 && return 0
    if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
        if [[ $APT_UPDATED -eq 0 ]]; then apt-get update -qq >/dev/null || true; APT_UPDATED=1; fi
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$2" >/dev/null || true
    fi
    command -v "$1" >/dev/null 2>&1 || { echo "note: $1 (package $2) is missing" >&2; return 1; }
}
need "$TIME" time || { echo "/usr/bin/time is needed for peak memory" >&2; exit 1; }
need "$OBJDUMP" binutils-mingw-w64-x86-64 || true
need "$READOBJ" llvm-15 || true
need "$LLVM_OBJDUMP" llvm-15 || true
need xxd xxd || true

# ---------------------------------------------------------------------------------------
# Build tarsel (Release) and the input generator; generate the inputs once.

if [[ $DO_BUILD -eq 1 ]]; then
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTARSEL_TESTS=OFF >/dev/null
    cmake --build "$BUILD" -j"$(nproc)" --target tarsel >/dev/null
fi
[[ -x $TARSEL ]] || { echo "no tarsel binary at $TARSEL" >&2; exit 1; }

GENERATOR=$BUILD/bench_generate
generated_rows() { for r in hex exports pdata object archive json; do wanted $r && return 0; done; return 1; }
if ! generated_rows; then
    :  # the wine and modern rows read real files only
elif [[ ! -x $GENERATOR || $ROOT/bench/generate.cpp -nt $GENERATOR ]]; then
    g++ -std=c++20 -O2 -Wall -Wextra -Wshadow -Werror "$ROOT/bench/generate.cpp" -o "$GENERATOR"
fi
STAMP=$(sha1sum "$ROOT/bench/generate.cpp" | cut -c1-16)
if generated_rows && [[ ! -f $INPUTS/.stamp || $(cat "$INPUTS/.stamp") != "$STAMP" ]]; then
    echo "generating inputs in $INPUTS" >&2
    "$GENERATOR" "$INPUTS" >&2
    echo "$STAMP" >"$INPUTS/.stamp"
fi

# ---------------------------------------------------------------------------------------
# Measurement. Each command runs RUNS times with its output sent to /dev/null; the wall
# time of each run is taken and the median kept. One more run under /usr/bin/time gives
# the peak resident memory (file pages that the tool maps and touches count too) and the
# size of the output.

RESULTS=$WORK/results.tsv
: >"$RESULTS"

now_ns() { date +%s%N; }

median() {  # numbers on stdin -> median
    sort -g | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "nan"; exit }
        if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# measure ROW TOOL-LABEL COMMAND... ; the command is run as given, stdout to /dev/null.
# A run that takes longer than LONG_RUN seconds is not repeated. LIMIT (default TIMEOUT)
# caps one run.
LONG_RUN=30
measure() {
    local row=$1 label=$2; shift 2
    local limit=${LIMIT:-$TIMEOUT} long=${LONG:-$LONG_RUN}
    local times=() status=ok t0 t1 rc secs
    for ((i = 0; i < RUNS; i++)); do
        t0=$(now_ns)
        rc=0
        timeout --kill-after=5 "$limit" "$@" >/dev/null 2>"$WORK/stderr" || rc=$?
        t1=$(now_ns)
        if [[ $rc -eq 124 || $rc -eq 137 ]]; then status=timeout; break; fi
        secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", (b - a) / 1e9 }')
        times+=("$secs")
        if awk -v s="$secs" -v l="$long" 'BEGIN { exit !(s > l) }'; then
            [[ $RUNS -gt 1 ]] && status="1 run"
            break
        fi
    done
    local med peak=nan outbytes=nan
    if [[ $status == timeout ]]; then
        med=$limit
    else
        med=$(printf '%s\n' "${times[@]}" | median)
        outbytes=$(timeout --kill-after=5 "$limit" "$TIME" -f %M -o "$WORK/mem" "$@" \
                   2>/dev/null | wc -c) || true
        peak=$(tail -1 "$WORK/mem" 2>/dev/null || echo nan)
        if [[ $rc -ne 0 ]]; then [[ $status == ok ]] && status="exit $rc" || status+=", exit $rc"; fi
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$row" "$label" "$med" "$peak" "$outbytes" "$status" \
        >>"$RESULTS"
    printf '  %-10s %-44s %9.3f s  %s\n' "$row" "$label" "$med" "$status" >&2
}

have() { command -v "$1" >/dev/null 2>&1; }

# A command that runs COMMAND... N times over, one process each: many=(... N COMMAND...).
MANY=(bash -c 'n=$1; shift; for ((k = 0; k < n; k++)); do "$@"; done' _)
# A command that runs the N words of COMMAND on each FILE in turn, one process per file, as
# a user running the tool over a folder would: each=(... N COMMAND... FILE...).
EACH=(bash -c 'n=$1; shift; cmd=("${@:1:n}"); shift "$n"; for f; do "${cmd[@]}" "$f"; done' _)

# PointerToRawData and SizeOfRawData of the first section of a PE32+ image whose NT headers
# lie at 0x80 (as the generator writes them): section header at 0x80 + 4 + 20 + 240.
first_section_range() {
    od -An -tu4 -j $((0x188 + 16)) -N8 "$1" | awk '{ print $2, $1 }'
}

if wanted hex; then
    echo "hex dumps" >&2
    for v in 256m 32m; do
        f=$INPUTS/hex_$v.exe
        read -r off len < <(first_section_range "$f")
        measure "hex_$v" "tarsel -H" "$TARSEL" -H "$f"
        have xxd && measure "hex_$v" "xxd -s OFF -l LEN" xxd -s "$off" -l "$len" "$f"
        have $LLVM_OBJDUMP && measure "hex_$v" "$LLVM_OBJDUMP -s" $LLVM_OBJDUMP -s "$f"
    done
fi

if wanted exports; then
    echo "exports" >&2
    for v in 100k 10k; do
        f=$INPUTS/exports_$v.dll
        measure "exports_$v" "tarsel" "$TARSEL" "$f"
        have $OBJDUMP && measure "exports_$v" "$OBJDUMP -p" $OBJDUMP -p "$f"
        have $READOBJ && measure "exports_$v" "$READOBJ --coff-exports" $READOBJ --coff-exports "$f"
    done
fi

if wanted pdata; then
    echo "runtime functions" >&2
    for v in 100k 10k; do
        f=$INPUTS/pdata_$v.exe
        measure "pdata_$v" "tarsel -P" "$TARSEL" -P "$f"
        have $OBJDUMP && measure "pdata_$v" "$OBJDUMP -p" $OBJDUMP -p "$f"
        # llvm-readobj's unwind listing looks up each function's symbol by a scan of the
        # whole table (10k entries take seconds, 100k minutes): capped, for information.
        have $READOBJ && LIMIT=60 measure "pdata_$v" "$READOBJ --unwind" $READOBJ --unwind "$f"
    done
fi

# symbols_and_relocations ROW FILE: -S -B beside the peers' symbol and relocation listings.
symbols_and_relocations() {
    measure "$1" "tarsel -S -B" "$TARSEL" -S -B "$2"
    have $OBJDUMP && measure "$1" "$OBJDUMP -t -r" $OBJDUMP -t -r "$2"
    have $READOBJ && measure "$1" "$READOBJ --symbols --relocs" $READOBJ --symbols --relocs "$2"
}

if wanted object; then
    echo "object symbols and relocations" >&2
    for v in 1m 100k; do symbols_and_relocations "object_$v" "$INPUTS/symbols_$v.obj"; done
fi

if wanted archive; then
    echo "archive" >&2
    for v in 20k 2k; do symbols_and_relocations "archive_$v" "$INPUTS/archive_$v.lib"; done
fi

WINE_DIR=
WINE_COUNT=0
if wanted wine; then
    for d in /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows \
             /usr/lib64/wine/x86_64-windows \
             "$ROOT/build-real/libwine/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"; do
        [[ -d $d ]] && { WINE_DIR=$d; break; }
    done
    if [[ -n $WINE_DIR ]]; then
        echo "wine folder $WINE_DIR" >&2
        find "$WINE_DIR" -maxdepth 1 -type f \( -name '*.dll' -o -name '*.exe' \) | sort \
            >"$WORK/wine_files"
        WINE_COUNT=$(wc -l <"$WORK/wine_files")
        WINE_BYTES=$(xargs -a "$WORK/wine_files" stat -c %s | awk '{ s += $1 } END { print s }')
        WINE_MAX=$(xargs -a "$WORK/wine_files" stat -c %s | sort -n | tail -1)
        mapfile -t wine_files <"$WORK/wine_files"
        export LONG=300
        measure wine "tarsel" "${EACH[@]}" 1 "$TARSEL" "${wine_files[@]}"
        have $OBJDUMP && measure wine "$OBJDUMP -x" "${EACH[@]}" 2 "$OBJDUMP" -x "${wine_files[@]}"
        unset LONG
    else
        echo "note: wine's x86_64 Windows folder not found (apt-get install wine64)" >&2
    fi
fi

# side_by_side ROW LABEL=ARRAY...: each ARRAY names a bash array holding a command. The
# commands take turns, RUNS rounds, stdout to /dev/null; the median wall time of each goes
# to the results as with measure (peak memory and output size from one more run).
side_by_side() {
    local row=$1; shift
    local labels=() arrays=() times=() pair j i t0 t1 rc
    for pair; do labels+=("${pair%%=*}"); arrays+=("${pair#*=}"); times+=(""); done
    for ((i = 0; i < RUNS; i++)); do
        for j in "${!arrays[@]}"; do
            t0=$(now_ns)
            rc=0
            eval "timeout --kill-after=5 \"\$TIMEOUT\" \"\${${arrays[j]}[@]}\"" \
                >/dev/null 2>"$WORK/stderr" || rc=$?
            t1=$(now_ns)
            [[ $rc -eq 0 ]] || echo "note: ${labels[j]} exited with $rc" >&2
            times[j]+="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", (b - a) / 1e9 }') "
        done
    done
    local med peak outbytes
    for j in "${!arrays[@]}"; do
        med=$(printf '%s\n' ${times[j]} | median)
        outbytes=$(eval "\"\$TIME\" -f %M -o \"\$WORK/mem\" \"\${${arrays[j]}[@]}\"" \
                   2>/dev/null | wc -c) || true
        peak=$(tail -1 "$WORK/mem" 2>/dev/null || echo nan)
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$row" "${labels[j]}" "$med" "$peak" "$outbytes" ok \
            >>"$RESULTS"
        printf '  %-13s %-41s %9.4f s\n' "$row" "${labels[j]}" "$med" >&2
    done
}

STARTS=200
SIGNED_FILES=()
modern_files=()
if wanted modern; then
    REAL=$ROOT/build-real
    # Every PE file of the libwine package, by its MZ signature.
    if [[ -d $REAL/libwine ]]; then
        while IFS= read -r -d '' f; do
            [[ $(head -c2 "$f" | tr -d '\0') == MZ ]] && modern_files+=("$f")
        done < <(find -L "$REAL/libwine" -type f -print0 | sort -z)
    fi
    if [[ ${#modern_files[@]} -gt 0 ]]; then
        echo "--modern on libwine's ${#modern_files[@]} PE files" >&2
        MODERN_COUNT=${#modern_files[@]}
        c_default=("${EACH[@]}" 1 "$TARSEL" "${modern_files[@]}")
        c_modern=("${EACH[@]}" 2 "$TARSEL" --modern "${modern_files[@]}")
        c_all=("${EACH[@]}" 2 "$TARSEL" -A "${modern_files[@]}")
        c_all_modern=("${EACH[@]}" 3 "$TARSEL" -A --modern "${modern_files[@]}")
        peers=()
        if have $READOBJ; then
            c_readobj=("${EACH[@]}" 5 "$READOBJ" --file-headers --sections --coff-imports \
                       --coff-exports "${modern_files[@]}")
            peers=("$READOBJ --file-headers --sections --coff-imports --coff-exports=c_readobj")
        fi
        side_by_side modern_wine "tarsel=c_default" "tarsel --modern=c_modern" \
            "tarsel -A=c_all" "tarsel -A --modern=c_all_modern" "${peers[@]}"
    else
        echo "note: no libwine files in $REAL (scripts/fetch-real-files.sh)" >&2
    fi

    sample=$ROOT/samples/sample.exe
    echo "start-up on $(basename "$sample"), $STARTS processes per run" >&2
    s_true=("${MANY[@]}" "$STARTS" /bin/true)
    s_default=("${MANY[@]}" "$STARTS" "$TARSEL" "$sample")
    s_modern=("${MANY[@]}" "$STARTS" "$TARSEL" --modern "$sample")
    base=()
    if [[ -n $BASELINE ]]; then
        s_base=("${MANY[@]}" "$STARTS" "$BASELINE" "$sample")
        s_base_modern=("${MANY[@]}" "$STARTS" "$BASELINE" --modern "$sample")
        base=("baseline=s_base" "baseline --modern=s_base_modern")
    fi
    side_by_side modern_start "tarsel=s_default" "tarsel --modern=s_modern" "${base[@]}" \
        "/bin/true=s_true"

    for f in "$REAL/shim-signed/usr/lib/shim/shimx64.efi.signed" \
             "$REAL/grub-efi-amd64-signed/usr/lib/grub/x86_64-efi-signed/grubx64.efi.signed"; do
        [[ -f $f ]] || { echo "note: $f missing (scripts/fetch-real-files.sh)" >&2; continue; }
        echo "signed $(basename "$f")" >&2
        g_modern=("${MANY[@]}" 20 "$TARSEL" --modern "$f")
        g_default=("${MANY[@]}" 20 "$TARSEL" "$f")
        g_openssl=("${MANY[@]}" 20 openssl dgst -sha256 "$f")
        g_sum=("${MANY[@]}" 20 sha256sum "$f")
        side_by_side "modern_$(basename "$f" .efi.signed)" "tarsel=g_default" \
            "tarsel --modern=g_modern" "openssl dgst -sha256=g_openssl" "sha256sum=g_sum"
        SIGNED_FILES+=("$f")
    done

    # The .NET metadata block on Mono's core library (package libmono-corlib4.5-dll), 20
    # processes per run: its tables hold about 120,000 rows.
    corlib=$REAL/libmono-corlib4.5-dll/usr/lib/mono/4.5/mscorlib.dll
    if [[ -f $corlib ]]; then
        echo "metadata of $(basename "$corlib")" >&2
        m_default=("${MANY[@]}" 20 "$TARSEL" "$corlib")
        m_modern=("${MANY[@]}" 20 "$TARSEL" --modern "$corlib")
        m_symbols=("${MANY[@]}" 20 "$TARSEL" -S --modern "$corlib")
        side_by_side modern_mscorlib "tarsel=m_default" "tarsel --modern=m_modern" \
            "tarsel -S --modern=m_symbols"
    else
        echo "note: $corlib missing (scripts/fetch-real-files.sh)" >&2
    fi
fi

# The start row (see the top). start_timer ROW ARG...: spawn_timer's table of the commands,
# its rows appended to START_RESULTS as "ROW<TAB>LABEL<TAB>MEDIAN_US<TAB>P10<TAB>P90<TAB>FAULTS".
START_RESULTS=$WORK/start.tsv
: >"$START_RESULTS"
start_timer() {
    local row=$1; shift
    "$SPAWN_TIMER" "$@" >"$WORK/spawn.tsv" || { echo "note: the $row measurement failed" >&2; return 0; }
    awk -F'\t' -v row="$row" 'NR > 1 { print row "\t" $1 "\t" $2 "\t" $3 "\t" $4 "\t" $5 }' \
        "$WORK/spawn.tsv" >>"$START_RESULTS"
    awk -F'\t' -v row="$row" 'NR > 1 { printf "  %-12s %-28s %10.1f us  %6d faults\n", row, $1, $2, $5 }' \
        "$WORK/spawn.tsv" >&2
}
START_WINE_COUNT=0
if wanted start; then
    SPAWN_TIMER=$BUILD/spawn_timer
    if [[ ! -x $SPAWN_TIMER || $ROOT/bench/spawn_timer.cpp -nt $SPAWN_TIMER ]]; then
        g++ -std=c++20 -O2 -Wall -Wextra -Wshadow -Werror "$ROOT/bench/spawn_timer.cpp" -o "$SPAWN_TIMER"
    fi
    have_before=0
    for v in "${VARIANTS[@]}"; do [[ ${v%%=*} == before ]] && have_before=1; done
    [[ -n $BASELINE && $have_before -eq 0 ]] && VARIANTS=("before=$BASELINE" "${VARIANTS[@]}")
    for v in "${VARIANTS[@]}"; do
        [[ -x ${v#*=} ]] || { echo "no binary for variant $v" >&2; exit 1; }
    done
    sample=$ROOT/samples/sample.exe
    echo "start-up on $(basename "$sample"), $START_ROUNDS rounds" >&2
    cmds=("/bin/true=/bin/true" -- "tarsel=$TARSEL" "$sample" -- "tarsel --modern=$TARSEL" --modern "$sample")
    for v in "${VARIANTS[@]}"; do cmds+=(-- "$v" "$sample"); done
    start_timer start_sample --rounds "$START_ROUNDS" "${cmds[@]}"

    start_objdump=$OBJDUMP
    have "$start_objdump" || start_objdump=objdump
    wine_dir=$ROOT/build-real/libwine/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
    if [[ -d $wine_dir ]]; then
        find "$wine_dir" -maxdepth 1 -type f -name '*.dll' | sort | sed -n 1,300p >"$WORK/start_wine"
        START_WINE_COUNT=$(wc -l <"$WORK/start_wine")
        echo "wine's first $START_WINE_COUNT DLLs, one process per file" >&2
        cmds=("tarsel=$TARSEL" -- "tarsel --modern=$TARSEL" --modern)
        for v in "${VARIANTS[@]}"; do cmds+=(-- "$v"); done
        have "$start_objdump" && cmds+=(-- "$start_objdump -x=$(command -v "$start_objdump")" -x)
        start_timer start_wine --rounds "$RUNS" --warmup 1 --files "$WORK/start_wine" "${cmds[@]}"
    else
        echo "note: no libwine files in build-real (scripts/fetch-real-files.sh)" >&2
    fi

    for f in "$ROOT/build-real/shim-signed/usr/lib/shim/shimx64.efi.signed" \
             "$ROOT/build-real/grub-efi-amd64-signed/usr/lib/grub/x86_64-efi-signed/grubx64.efi.signed"; do
        [[ -f $f ]] || { echo "note: $f missing (scripts/fetch-real-files.sh)" >&2; continue; }
        echo "--modern on $(basename "$f")" >&2
        cmds=("tarsel=$TARSEL" "$f" -- "tarsel --modern=$TARSEL" --modern "$f")
        # (The build before libcrypto read no signature.)
        for v in "${VARIANTS[@]}"; do
            [[ ${v%%=*} == before ]] || cmds+=(-- "${v%%=*} --modern=${v#*=}" --modern "$f")
        done
        start_timer "start_$(basename "$f" .efi.signed)" --rounds 100 --warmup 5 "${cmds[@]}"
    done
fi

# pefile's whole dump as JSON: dump_dict() holds bytes keys (the strings of a version
# resource), which json.dumps refuses, so the keys are decoded first.
PEFILE_DUMP="import pefile,json,sys
k=lambda o: {(a.decode('latin-1') if isinstance(a,bytes) else a): k(b) for a,b in o.items()} if isinstance(o,dict) else [k(b) for b in o] if isinstance(o,list) else o
for f in sys.argv[1:]: print(json.dumps(k(pefile.PE(f).dump_dict()), default=str))"
json_files=()
if wanted json; then
    REAL=$ROOT/build-real
    if [[ -d $REAL/libwine ]]; then
        mapfile -t json_files < <(find -L "$REAL/libwine" -type f -name '*.dll' | sort)
    fi
    if [[ ${#json_files[@]} -gt 0 ]]; then
        JSON_COUNT=${#json_files[@]}
        echo "--json on libwine's $JSON_COUNT DLLs" >&2
        j_text=("${EACH[@]}" 1 "$TARSEL" "${json_files[@]}")
        j_json=("${EACH[@]}" 2 "$TARSEL" --json "${json_files[@]}")
        j_modern=("${EACH[@]}" 2 "$TARSEL" --modern "${json_files[@]}")
        j_json_modern=("${EACH[@]}" 3 "$TARSEL" --json --modern "${json_files[@]}")
        j_readpe=()
        peers=()
        if need readpe pev; then
            j_readpe=("${EACH[@]}" 3 readpe -f json "${json_files[@]}")
            peers=("readpe -f json=j_readpe")
        fi
        side_by_side json_wine "tarsel=j_text" "tarsel --json=j_json" "tarsel --modern=j_modern" \
            "tarsel --json --modern=j_json_modern" "${peers[@]}"
        # pefile takes a minute and a half over the DLLs a process each, a minute in one: once.
        PEFILE=0
        /usr/bin/python3 -c 'import pefile' 2>/dev/null && PEFILE=1 ||
            echo "note: python3's pefile (package python3-pefile) is missing" >&2
        [[ $PEFILE -eq 1 ]] && LONG=30 measure json_wine "pefile dump_dict" "${EACH[@]}" 3 \
            /usr/bin/python3 -c "$PEFILE_DUMP" "${json_files[@]}"
        o_text=("$TARSEL" "${json_files[@]}")
        o_json=("$TARSEL" --json "${json_files[@]}")
        o_modern=("$TARSEL" --modern "${json_files[@]}")
        o_json_modern=("$TARSEL" --json --modern "${json_files[@]}")
        side_by_side json_wine_one "tarsel=o_text" "tarsel --json=o_json" \
            "tarsel --modern=o_modern" "tarsel --json --modern=o_json_modern"
        [[ $PEFILE -eq 1 ]] && LONG=30 measure json_wine_one "pefile dump_dict" \
            /usr/bin/python3 -c "$PEFILE_DUMP" "${json_files[@]}"
    else
        echo "note: no libwine DLLs in $REAL (scripts/fetch-real-files.sh)" >&2
    fi
    f=$INPUTS/hex_256m.exe
    h_text=("$TARSEL" -H "$f")
    h_json=("$TARSEL" -H --json "$f")
    side_by_side json_hex_256m "tarsel -H=h_text" "tarsel -H --json=h_json"
fi

# instructions LABEL COMMAND...: the instructions the command executes (callgrind), as a
# line "LABEL<TAB>COUNT" of COUNTS.
COUNTS=$WORK/instructions.tsv
instructions() {
    local label=$1; shift
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" >/dev/null 2>"$WORK/callgrind"
    printf '%s\t%s\n' "$label" "$(sed -n 's/.*refs: *//p' "$WORK/callgrind" | tr -d ,)" >>"$COUNTS"
}
: >"$COUNTS"
if wanted modern && [[ $INSTRUCTIONS -eq 1 ]] && need valgrind valgrind; then
    echo "instruction counts (callgrind)" >&2
    if [[ ${#modern_files[@]} -gt 0 ]]; then
        instructions "wine, one process: tarsel" "$TARSEL" "${modern_files[@]}"
        instructions "wine, one process: tarsel --modern" "$TARSEL" --modern "${modern_files[@]}"
    fi
    instructions "start-up: tarsel" "$TARSEL" "$sample"
    instructions "start-up: tarsel --modern" "$TARSEL" --modern "$sample"
    if [[ -n $BASELINE ]]; then
        instructions "start-up: baseline" "$BASELINE" "$sample"
        instructions "start-up: baseline --modern" "$BASELINE" --modern "$sample"
    fi
    for f in "${SIGNED_FILES[@]}"; do
        b=$(basename "$f" .efi.signed)
        instructions "$b: openssl dgst -sha256" openssl dgst -sha256 "$f"
        instructions "$b: tarsel --modern" "$TARSEL" --modern "$f"
    done
fi
if wanted start && [[ $INSTRUCTIONS -eq 1 ]] && need valgrind valgrind; then
    wanted modern || : >"$COUNTS"
    echo "instruction counts of the start row (callgrind)" >&2
    sample=$ROOT/samples/sample.exe
    instructions "start row, sample.exe: tarsel" "$TARSEL" "$sample"
    instructions "start row, sample.exe: /bin/true" /bin/true
    for v in "${VARIANTS[@]}"; do instructions "start row, sample.exe: ${v%%=*}" "${v#*=}" "$sample"; done
    shim=$ROOT/build-real/shim-signed/usr/lib/shim/shimx64.efi.signed
    if [[ -f $shim ]]; then
        instructions "start row, shimx64: tarsel --modern" "$TARSEL" --modern "$shim"
        for v in "${VARIANTS[@]}"; do
            [[ ${v%%=*} == before ]] ||
                instructions "start row, shimx64: ${v%%=*} --modern" "${v#*=}" --modern "$shim"
        done
    fi
fi

if wanted json && [[ $INSTRUCTIONS -eq 1 && ${#json_files[@]} -gt 0 ]] && need valgrind valgrind; then
    echo "instruction counts of --json (callgrind)" >&2
    instructions "wine DLLs, one process: tarsel" "$TARSEL" "${json_files[@]}"
    instructions "wine DLLs, one process: tarsel --json" "$TARSEL" --json "${json_files[@]}"
    instructions "wine DLLs, one process: tarsel --modern" "$TARSEL" --modern "${json_files[@]}"
    instructions "wine DLLs, one process: tarsel --json --modern" "$TARSEL" --json --modern \
        "${json_files[@]}"
fi

# ---------------------------------------------------------------------------------------
# The table.

size_of() { stat -c %s "$INPUTS/$1" 2>/dev/null || echo 0; }
declare -A FILE_OF=(
    [hex_256m]=hex_256m.exe [hex_32m]=hex_32m.exe
    [exports_100k]=exports_100k.dll [exports_10k]=exports_10k.dll
    [pdata_100k]=pdata_100k.exe [pdata_10k]=pdata_10k.exe
    [object_1m]=symbols_1m.obj [object_100k]=symbols_100k.obj
    [archive_20k]=archive_20k.lib [archive_2k]=archive_2k.lib
)
declare -A TARGET=(
    [hex_256m]=6 [exports_100k]=1 [pdata_100k]=1 [object_1m]=1 [archive_20k]=2 [wine]=2
)
MEMORY_SLACK_KB=$((8 * 1024))

echo
echo "tarsel benchmark, $(date -u +%Y-%m-%d), $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), runs=$RUNS"
echo
echo "| input | tool | median s | peer/tarsel | peak MB | output MB | target | status |"
echo "|---|---|---:|---:|---:|---:|---|---|"
awk -F'\t' -v slack="$MEMORY_SLACK_KB" -v files="$(for k in "${!FILE_OF[@]}"; do printf '%s=%s,' "$k" "$(size_of "${FILE_OF[$k]}")"; done)" \
    -v targets="$(for k in "${!TARGET[@]}"; do printf '%s=%s,' "$k" "${TARGET[$k]}"; done)" \
    -v wine_count="$WINE_COUNT" -v wine_max="${WINE_MAX:-0}" '
    BEGIN {
        n = split(files, a, ","); for (i = 1; i <= n; i++) if (split(a[i], kv, "=") == 2) size[kv[1]] = kv[2]
        n = split(targets, a, ","); for (i = 1; i <= n; i++) if (split(a[i], kv, "=") == 2) want[kv[1]] = kv[2]
    }
    $1 ~ /^(modern|json)_/ { next }  # their own tables below
    # First pass: the smallest peer output of each row, to spot an incomplete report.
    FNR == NR {
        if ($2 !~ /^tarsel/ && $5 != "nan" && (!($1 in peerOut) || $5 < peerOut[$1])) peerOut[$1] = $5
        next
    }
    {
        row = $1; tool = $2; t = $3; peak = $4; out = $5; st = $6
        if (tool ~ /^tarsel/) {
            base[row] = t
            # The wine row compares the default report with objdump -x on purpose: a
            # different amount of text, the same job of reading every file.
            incomplete[row] = (row != "wine" && row in peerOut && out != "nan" &&
                               out < peerOut[row] / 10)
        }
        mb = (peak == "nan") ? "-" : sprintf("%.1f", peak / 1024)
        omb = (out == "nan") ? "-" : sprintf("%.1f", out / 1048576)
        shown = (row == "wine") ? row " (" wine_count " files)" : row
        tt = (st == "timeout") ? ">" t : sprintf("%.3f", t)
        if (row == "wine") tt = tt sprintf(" (%.0f files/s)", wine_count / t)
        if (tool ~ /^tarsel/) {
            ratio = "-"
            limit = (row == "wine") ? wine_max : size[row]
            target = ""
            if (peak != "nan" && limit > 0) {
                ok = (peak <= limit / 1024 + slack)
                target = sprintf("mem <= %.0f MB: %s", (limit / 1024 + slack) / 1024, ok ? "pass" : "FAIL")
            }
        } else {
            r = (row in base && base[row] > 0) ? t / base[row] : 0
            ratio = (st == "timeout") ? sprintf(">%.2fx", r) : sprintf("%.2fx", r)
            target = ""
            # The targets are against xxd and llvm-objdump for the hex dump, against GNU
            # objdump everywhere else.
            if ((row in want) && (row ~ /^hex/ || tool ~ /mingw32-objdump/))
                target = sprintf(">= %sx: %s", want[row], (r >= want[row]) ? "pass" : "FAIL")
        }
        if (incomplete[row] && target != "")
            target = "n/a: tarsel output < 1/10 of the peers (" target ")"
        printf "| %s | %s | %s | %s | %s | %s | %s | %s |\n", shown, tool, tt, ratio, mb, omb, target, st
    }' "$RESULTS" "$RESULTS"

# Scaling of tarsel's own time from the small to the large variant of each input (10x the
# entries); about 10 or less means linear.
echo
echo "| scaling (tarsel, 10x entries) | large s | small s | ratio | target |"
echo "|---|---:|---:|---:|---|"
for pair in exports_100k:exports_10k pdata_100k:pdata_10k object_1m:object_100k \
            archive_20k:archive_2k hex_256m:hex_32m; do
    big=${pair%%:*} small=${pair##*:}
    tb=$(awk -F'\t' -v r="$big" '$1 == r && $2 ~ /^tarsel/ { print $3 }' "$RESULTS")
    ts=$(awk -F'\t' -v r="$small" '$1 == r && $2 ~ /^tarsel/ { print $3 }' "$RESULTS")
    [[ -n $tb && -n $ts ]] || continue
    factor=10; [[ $big == hex_256m ]] && factor=8
    awk -v b="$tb" -v s="$ts" -v n="$big/$small" -v f="$factor" 'BEGIN {
        r = (s > 0) ? b / s : 0
        printf "| %s | %.3f | %.3f | %.1fx | <= ~%sx: %s |\n", n, b, s, r, f, (r <= f * 1.1) ? "pass" : "FAIL" }'
done

# --modern against the default report, side by side. "/ default" is the command's time over
# that of the default report in the same row (the bound for --modern on wine: 1.10x;
# for start-up: no more than the default, within the noise; on mscorlib, whose metadata
# --modern reads: 1.50x); "/ hash" is the time over that
# of `openssl dgst -sha256` on the same file (about 1x: the digest at the speed of the hash).
if grep -q '^modern_' "$RESULTS"; then
    echo
    echo "| --modern | tool | median s | ms per process | / default | / hash | target |"
    echo "|---|---|---:|---:|---:|---:|---|"
    awk -F'\t' -v wine="${MODERN_COUNT:-0}" -v starts="$STARTS" '
        $1 !~ /^modern_/ { next }
        {
            row = $1; tool = $2; t = $3
            if (tool == "tarsel") base[row] = t
            if (tool ~ /^openssl/) hash[row] = t
            n++; rows[n] = row; tools[n] = tool; secs[n] = t
        }
        END {
            for (i = 1; i <= n; i++) {
                row = rows[i]; tool = tools[i]; t = secs[i]
                per = (row == "modern_wine") ? wine : (row == "modern_start") ? starts : 20
                d = (base[row] > 0) ? sprintf("%.2fx", t / base[row]) : "-"
                h = (row in hash && hash[row] > 0) ? sprintf("%.2fx", t / hash[row]) : "-"
                target = ""
                if (tool == "tarsel --modern" && base[row] > 0) {
                    if (row == "modern_wine")
                        target = sprintf("<= 1.10x: %s", (t / base[row] <= 1.10) ? "pass" : "FAIL")
                    else if (row == "modern_start")
                        target = sprintf("~1x: %s", (t / base[row] <= 1.10) ? "pass" : "FAIL")
                    else if (row == "modern_mscorlib")
                        target = sprintf("<= 1.50x: %s", (t / base[row] <= 1.50) ? "pass" : "FAIL")
                    else if (row in hash)
                        target = sprintf("hash ~1x: %s", (t / hash[row] <= 1.25) ? "pass" : "FAIL")
                }
                shown = (row == "modern_wine") ? "wine (" wine " files)" : substr(row, 8)
                printf "| %s | %s | %.3f | %.3f | %s | %s | %s |\n", shown, tool, t,
                       1000 * t / per, d, h, target
            }
        }' "$RESULTS"
fi

# The start row: milliseconds (the median of the rounds; 10th to 90th percentile), minor
# page faults per process, and each time over that of tarsel's default report in the same
# row. The targets: start-up within 1.10x of `before` and 1.20x of /bin/true; the wine
# DLLs at 2.8x the files per second of objdump -x or more; --modern within 1.10x of the
# default report on both; --modern on a signed image within 1.10x of `static --modern`.
if [[ -s ${START_RESULTS:-} ]]; then
    echo
    echo "| start row | command | median ms | p10-p90 ms | faults per process | / tarsel | target |"
    echo "|---|---|---:|---:|---:|---:|---|"
    awk -F'\t' -v wine="$START_WINE_COUNT" '
        { row[NR] = $1; label[NR] = $2; t[NR] = $3; lo[NR] = $4; hi[NR] = $5; pf[NR] = $6
          if ($2 == "tarsel") base[$1] = $3
          if ($2 == "before") before[$1] = $3
          if ($2 == "/bin/true") truth[$1] = $3
          if ($2 == "static --modern") statik[$1] = $3 }
        function verdict(ok) { return ok ? "pass" : "FAIL" }
        END {
            for (i = 1; i <= NR; i++) {
                r = row[i]; l = label[i]; b = base[r]
                n = (r == "start_wine") ? wine : 1
                shown = (r == "start_sample") ? "start-up, sample.exe" : \
                        (r == "start_wine") ? "wine, " wine " DLLs" : substr(r, 7) " (signed)"
                ms = sprintf("%.3f", t[i] / 1000)
                if (r == "start_wine") ms = ms sprintf(" (%.0f files/s)", 1e6 * n / t[i])
                target = ""
                if (l == "tarsel" && r == "start_sample") {
                    if (r in before) target = sprintf("/ before %.2fx <= 1.10: %s", t[i] / before[r], verdict(t[i] / before[r] <= 1.10))
                    if (r in truth) target = target (target == "" ? "" : "; ") sprintf("/ true %.2fx <= 1.20: %s", t[i] / truth[r], verdict(t[i] / truth[r] <= 1.20))
                }
                if (l == "tarsel --modern" && (r == "start_sample" || r == "start_wine") && b > 0)
                    target = sprintf("<= 1.10x: %s", verdict(t[i] / b <= 1.10))
                if (l == "tarsel --modern" && (r in statik))
                    target = sprintf("/ static --modern %.2fx <= 1.10: %s", t[i] / statik[r], verdict(t[i] / statik[r] <= 1.10))
                if (l ~ /objdump -x$/ && b > 0)
                    target = sprintf("tarsel %.2fx the files/s >= 2.8: %s", t[i] / b, verdict(t[i] / b >= 2.8))
                printf "| %s | %s | %s | %.3f-%.3f | %.0f | %s | %s |\n", shown, l, ms, lo[i] / 1000,
                       hi[i] / 1000, pf[i] / n, (b > 0) ? sprintf("%.2fx", t[i] / b) : "-", target
            }
        }' "$START_RESULTS"
fi

# --json against the text report, side by side. "/ text" is the time over that of the same
# report as text in the row (--json over the default report, --json --modern over --modern,
# -H --json over -H; a peer over the default report); "/ --json" is a peer's time over that
# of tarsel --json. The bounds: --json within 1.30x of the text, one process per file and
# one for all; -H --json peaks within the file's size plus MEMORY_SLACK_KB.
if grep -q '^json_' "$RESULTS"; then
    echo
    echo "| --json | tool | median s | ms per file | / text | / --json | peak MB | output MB | target |"
    echo "|---|---|---:|---:|---:|---:|---:|---:|---|"
    awk -F'\t' -v files="${JSON_COUNT:-0}" -v hexsize="$(size_of hex_256m.exe)" \
        -v slack="$MEMORY_SLACK_KB" '
        $1 !~ /^json_/ { next }
        {
            n++; rows[n] = $1; tools[n] = $2; secs[n] = $3; peaks[n] = $4; outs[n] = $5
            st[n] = $6; time[$1 SUBSEP $2] = $3
        }
        function text_of(row, tool) {
            if (tool ~ /^tarsel/) { sub(/ --json/, "", tool); return tool }
            return "tarsel"
        }
        END {
            for (i = 1; i <= n; i++) {
                row = rows[i]; tool = tools[i]; t = secs[i]
                per = (row ~ /^json_wine/) ? files : 1
                base = time[row SUBSEP text_of(row, tool)]
                d = (base > 0) ? sprintf("%.2fx", t / base) : "-"
                js = time[row SUBSEP "tarsel --json"]
                j = (tool !~ /^tarsel/ && js > 0) ? sprintf("%.2fx", t / js) : "-"
                mb = (peaks[i] == "nan") ? "-" : sprintf("%.1f", peaks[i] / 1024)
                omb = (outs[i] == "nan") ? "-" : sprintf("%.1f", outs[i] / 1048576)
                target = ""
                if (row ~ /^json_wine/ && tool ~ /^tarsel --json/ && base > 0)
                    target = sprintf("<= 1.30x: %s", (t / base <= 1.30) ? "pass" : "FAIL")
                if (row == "json_hex_256m" && tool == "tarsel -H --json" && peaks[i] != "nan") {
                    limit = hexsize / 1024 + slack
                    target = sprintf("mem <= %.0f MB: %s", limit / 1024, (peaks[i] <= limit) ? "pass" : "FAIL")
                }
                if (st[i] != "ok") target = target (target == "" ? "" : ", ") st[i]
                shown = (row == "json_wine") ? "wine DLLs (" files "), a process each" : \
                        (row == "json_wine_one") ? "wine DLLs (" files "), one process" : "hex_256m"
                tt = (st[i] == "timeout") ? ">" t : sprintf("%.3f", t)
                printf "| %s | %s | %s | %.3f | %s | %s | %s | %s | %s |\n", shown, tool, tt,
                       1000 * t / per, d, j, mb, omb, target
            }
        }' "$RESULTS"
fi

# Instruction counts: each against the first line of its group (the text before the colon).
if [[ -s ${COUNTS:-} && $INSTRUCTIONS -eq 1 ]]; then
    echo
    echo "| instructions (callgrind) | count | / first of the group |"
    echo "|---|---:|---:|"
    awk -F'\t' '{
        group = $1; sub(/:.*/, "", group)
        if (!(group in first)) first[group] = $2
        printf "| %s | %s | %.3fx |\n", $1, $2, (first[group] > 0) ? $2 / first[group] : 0
    }' "$COUNTS"
fi
