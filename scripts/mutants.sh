#!/usr/bin/env bash
# Breaks the numerics on purpose, one fault at a time, and checks that the headless tests
# catch each: a fault that no test notices names a missing test. Works on a scratch copy of
# the source tree (tracked and new files as they are now), so the real tree is never left
# broken, and prints a table: fault, then the tests that failed or SURVIVED.
#
#   bash scripts/mutants.sh [SCRATCH_DIR]
#
# Each fault rebuilds core/ or measure/ and runs the headless tests: a few minutes
# for the whole list. Exit status 1 when a fault survived or could not be applied.
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=${1:-$(mktemp -d "${TMPDIR:-/tmp}/solar-iv-mutants-XXXXXX")}
mkdir -p "$scratch"
source_copy="$scratch/src"
rm -rf "$source_copy"
mkdir -p "$source_copy"
git ls-files -z --cached --others --exclude-standard |
  xargs -0 cp --parents -t "$source_copy" 2>/dev/null || true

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

build="$scratch/build"
targets=(core_tests measure_tests fit_tests curve_tests batch_tests solar-iv-measure)
echo "Scratch copy: $source_copy"
cmake -S "$source_copy" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOLAR_IV_UI=OFF \
  -DSOLAR_IV_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}" >/dev/null
if ! ctest --test-dir "$build" -j"$(nproc)" >/dev/null; then
  echo "The unbroken tree already fails its tests; nothing to learn from faults." >&2
  exit 1
fi

results=()
status=0
for fault in "${faults[@]}"; do
  IFS='|' read -r name file substitution <<<"$fault"
  target="$source_copy/$file"
  cp "$target" "$target.unbroken"
  perl -0pi -e "$substitution" "$target"
  if cmp -s "$target" "$target.unbroken"; then
    results+=("$name|NOT APPLIED (the code no longer reads as the fault expects)")
    status=1
  else
    echo "Fault: $name" >&2
    if ! cmake --build "$build" --target "${targets[@]}" >"$scratch/build.log" 2>&1; then
      results+=("$name|does not compile (see $scratch/build.log)")
      status=1
    else
      failed=$({ ctest --test-dir "$build" -j"$(nproc)" 2>/dev/null || true; } |
        sed -n 's/^[[:space:]]*[0-9]\+ - \([^ ]*\).* ([^()]*)$/\1/p' |
        sort | paste -sd ' ' -)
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
cmake --build "$build" --target "${targets[@]}" >/dev/null  # leave the copy unbroken

echo
echo "| Fault | Caught by |"
echo "| --- | --- |"
for r in "${results[@]}"; do
  echo "| ${r%%|*} | ${r#*|} |"
done
exit $status
