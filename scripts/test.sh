#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; exits non-zero on any failure.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=setup.sh
source "$top/scripts/setup.sh"
till_install_packages
till_configure_and_build "$top" -DTILL_TEST_HOOKS=ON

# An optional libFuzzer pass, only when TILL_FUZZ_SECONDS is set (CI sets 0:
# the seed corpora alone, under the sanitizers, which is repeatable): a
# second build with clang and the whole project instrumented, then each fuzz
# target runs that many seconds over a copy of its seed corpus (libFuzzer
# adds what it finds to the folder it is given; the seeds in the tree stay).
if [ -n "${TILL_FUZZ_SECONDS:-}" ]; then
  fuzz_build="$top/build/libfuzzer"
  cmake -S "$top" -B "$fuzz_build" -G Ninja -DTILL_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  fuzz_targets=() fuzz_seeds=()
  for list in "$top"/fuzz/*/CMakeLists.txt; do
    name=$(sed -n 's/^[[:space:]]*till_fuzz_target(\([A-Za-z0-9_]*\).*/\1/p' "$list")
    [ -n "$name" ] || continue
    fuzz_targets+=("$name")
    fuzz_seeds+=("$(dirname "$list")/corpus")
  done
  cmake --build "$fuzz_build" -j "$(nproc)" --target "${fuzz_targets[@]}"
  fuzz_work=$(mktemp -d)
  trap 'rm -rf "$fuzz_work"' EXIT
  mkdir -p "$fuzz_build/artifacts"
  for i in "${!fuzz_targets[@]}"; do
    name=${fuzz_targets[$i]} seeds=${fuzz_seeds[$i]}
    mkdir -p "$fuzz_work/$name"
    cp -r "$seeds/." "$fuzz_work/$name/"
    if [ "$TILL_FUZZ_SECONDS" = 0 ]; then
      fuzz_how=(-runs=0)  # the seed corpus alone, under the sanitizers
      echo "Running $name over its seed corpus (log: $fuzz_build/$name.log)"
    else
      fuzz_how=(-max_total_time="$TILL_FUZZ_SECONDS")
      echo "Fuzzing $name for $TILL_FUZZ_SECONDS s (log: $fuzz_build/$name.log)"
    fi
    if ! "$fuzz_build/bin/$name" "${fuzz_how[@]}" \
      -artifact_prefix="$fuzz_build/artifacts/$name-" "$fuzz_work/$name" > "$fuzz_build/$name.log" 2>&1; then
      tail -n 40 "$fuzz_build/$name.log"
      echo "fuzz target $name failed; the input is in $fuzz_build/artifacts" >&2
      exit 1
    fi
    tail -n 1 "$fuzz_build/$name.log"
  done
fi

# Every test, last, so that CTest's summary closes the output.
export QT_QPA_PLATFORM=offscreen
cd "$top/build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
