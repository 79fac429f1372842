#!/usr/bin/env bash
# Breaks the numerics on purpose, one fault at a time, and checks that the headless tests
# catch each: a fault that no test notices names a missing test. Works on a scratch copy of
# the source tree (tracked and new files as they are now), so the real tree is never left
# broken, and prints a table: fault, then the tests that failed or SURVIVED.
#
#   bash scripts/mutants.sh [--only N[,N...]] [--list] [SCRATCH_DIR]
#
# --only runs the faults of those numbers alone (CI runs one, so that the script cannot
# rot); --list prints the numbered faults. The build is the headless one without the Python
# module (CMake's own tests and the batch command's, every test it registers built); each
# fault rebuilds what it touches and runs those tests: about 13 minutes for all of them on
# 3 cores. Exit status 1 when a fault survived or could not be applied, 2 when the tree
# cannot be copied, built or tested unbroken. CTEST_PARALLEL_LEVEL and
# CMAKE_BUILD_PARALLEL_LEVEL bound the jobs (the number of cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."

only=""
list=0
while [ $# -gt 0 ]; do
  case "$1" in
    --only) only=${2:?--only needs the numbers of the faults, as 1 or 2,5}; shift 2 ;;
    --only=*) only=${1#--only=}; shift ;;
    --list) list=1; shift ;;
    -*) echo "mutants: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done

# Each fault: a name, the file it breaks and a Perl substitution applied to that file. The
# substitution must change the file; one that no longer matches the code is reported.
faults=(
  "the diode term g·Io rounded to double|core/cell_model.cpp|s/X a = g \* Widen\(Io_\);/X a = Widen(static_cast<double>(g * Widen(Io_)));/"
  "the whole model in double|core/cell_model.cpp|s/using X = Extended;/using X = double;/; s/(namespace solar \{)/#define Widen(x) static_cast<double>(x)\n\$1/"
  "Voc from the other end of its bracket|core/figure_tracking.cpp|s/StoreDouble\(Widen\(oc\.Vafter\) - Divide\(Widen\(oc\.Iafter\) \* dV, dI\)\)/StoreDouble(Widen(oc.Vbefore) - Divide(Widen(oc.Ibefore) * dV, dI))/"
  "the voltage grid formed as -0.2 + j·0.001|core/voltage_sweep.cpp|s/while \(V_ <= range\.end\) \{/int j = 0;\n  while (V_ <= range.end) {/; s/V_ = NextSweepVoltage\(V_, range\.step\);/V_ = range.start + ++j * range.step;/"
  "the band bounds rounded to double (stepping search)|core/operating_point_search.cpp|s/(Widen\(trial\) [-+] Widen\(kTolerance\))/Widen(static_cast<double>(\$1))/g"
  "the band bounds rounded to double (fast search)|core/fast_operating_point_search.cpp|s/(Widen\((?:last\.)?(?:trial|before)\) [-+] Widen\(kTolerance\))/Widen(static_cast<double>(\$1))/g"
  "the exact solver's diode current without the low part of e^x − 1|core/model_root.cpp|s/\(diode\.lo \+ Io_ \* em1\.lo\)/(diode.lo)/"
  "the pair exponential's series without its r⁶ term|core/pair_exponential.cpp|s/ \+ x \* \(1\.0 \/ 720\)//"
  "FormatReal with 16 digits|measure/number_text.cpp|s/constexpr int kKeptDigits = 15;/constexpr int kKeptDigits = 16;/"
  "FF divided by Isc before Voc|core/figure_tracking.cpp|s/Divide\(Divide\((Widen\(MaxPower\.Vmp\) \* Widen\(MaxPower\.Imp\)), Widen\(f\.Voc\)\), Widen\(f\.Isc\)\)/Divide(Divide(\$1, Widen(f.Isc)), Widen(f.Voc))/"
  "Eta divided by S before Pin|core/figure_tracking.cpp|s/Divide\(Divide\(Widen\(MaxPower\.Pmax\), Widen\(model\.Constants\(\)\.Pin\)\),\s*Widen\(model\.Parameters\(\)\.S\)\)/Divide(Divide(Widen(MaxPower.Pmax), Widen(model.Parameters().S)), Widen(model.Constants().Pin))/"
)

if [ "$list" = 1 ]; then
  for i in "${!faults[@]}"; do echo "$((i + 1)). ${faults[$i]%%|*}"; done
  exit 0
fi
chosen=()
if [ -n "$only" ]; then
  IFS=',' read -r -a numbers <<<"$only"
  for n in "${numbers[@]}"; do
    if ! [[ "$n" =~ ^[0-9]+$ ]] || [ "$n" -lt 1 ] || [ "$n" -gt ${#faults[@]} ]; then
      echo "mutants: no fault $n; there are ${#faults[@]} (--list names them)" >&2
      exit 2
    fi
    chosen+=("${faults[$((n - 1))]}")
  done
else
  chosen=("${faults[@]}")
fi

# What the copy and the build need; a machine set up by scripts/test.sh has it all.
bash scripts/deps.sh only g++ cmake ninja-build pkg-config git libgtest-dev libgmock-dev \
  googletest libceres-dev libcli11-dev nlohmann-json3-dev
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "mutants: $(pwd) is not a git work tree; the scratch copy is made of the files git knows" >&2
  exit 2
fi

scratch=${1:-$(mktemp -d "${TMPDIR:-/tmp}/solar-iv-mutants-XXXXXX")}
mkdir -p "$scratch"
source_copy="$scratch/src"
rm -rf "$source_copy"
mkdir -p "$source_copy"
# Tracked files deleted in the work tree are left out, as they are from the tree itself.
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  xargs -0 -r cp --parents -t "$source_copy"

# Runs the registered tests and prints the names of those that failed, one line.
failed_tests() {
  { ctest --test-dir "$build" -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" 2>/dev/null || true; } |
    sed -n 's/^[[:space:]]*[0-9]\+ - \([^ ]*\).* ([^()]*)$/\1/p' | sort | paste -sd ' ' -
}

build="$scratch/build"
log="$scratch/build.log"
echo "Scratch copy: $source_copy"
if ! cmake -S "$source_copy" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSOLAR_IV_UI=OFF -DSOLAR_IV_BENCH=OFF -DSOLAR_IV_PYTHON=OFF >"$log" 2>&1 ||
  ! cmake --build "$build" >>"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "mutants: the unbroken tree does not configure or build (all of it in $log)" >&2
  exit 2
fi
unbroken_failures=$(failed_tests)
if [ -n "$unbroken_failures" ]; then
  echo "mutants: the unbroken tree already fails its tests ($unbroken_failures); nothing to learn from faults" >&2
  exit 2
fi

results=()
status=0
for fault in "${chosen[@]}"; do
  IFS='|' read -r name file substitution <<<"$fault"
  target="$source_copy/$file"
  cp "$target" "$target.unbroken"
  perl -0pi -e "$substitution" "$target"
  if cmp -s "$target" "$target.unbroken"; then
    results+=("$name|NOT APPLIED (the code no longer reads as the fault expects)")
    status=1
  else
    echo "Fault: $name" >&2
    if ! cmake --build "$build" >"$log" 2>&1; then
      results+=("$name|does not compile (see $log)")
      status=1
    else
      failed=$(failed_tests)
      if [ -z "$failed" ]; then
        results+=("$name|SURVIVED")
        status=1
      else
        results+=("$name|$failed")
      fi
    fi
  fi
  mv "$target.unbroken" "$target"
  touch "$target"  # newer than the broken build's objects, so the next build recompiles it
done
cmake --build "$build" >/dev/null  # leave the copy unbroken

echo
echo "| Fault | Caught by |"
echo "| --- | --- |"
for r in "${results[@]}"; do
  echo "| ${r%%|*} | ${r#*|} |"
done
exit $status
