#!/usr/bin/env bash
# Fuzzing: installs what is missing (as root), builds the libFuzzer targets of tests/fuzz with clang
# into build-fuzz, and runs each for SECONDS (default 60) on a copy of its corpus, with leak
# detection on. Prints per target the executions, the coverage (cov: edges, ft: features) and what
# it found; exits 1 when any target crashed, leaked, hung or ran out of memory, naming the input
# that reproduces it ("build-fuzz/tests/fuzz/fuzz_x INPUT" runs it again).
#   scripts/fuzz.sh [SECONDS]
# VELMOR_FUZZ_JOBS: targets run at once (default: the processors). VELMOR_FUZZ_TARGETS: the targets
# to run (default: all). VELMOR_WERROR=ON: warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."

segundos="${1:-60}"
if ! [[ "$segundos" =~ ^[0-9]+$ ]] || [ "$segundos" -eq 0 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi

# the longest input of each target: a few times its largest real input
declare -A max_len=(
  [fuzz_json_parser]=16384 [fuzz_model_zarvcloud]=8192 [fuzz_registry_file]=4096 [fuzz_saida_firebird]=8192
  [fuzz_zip_fluxo]=16384 [fuzz_cifra_zarv]=8192 [fuzz_cifra_zarv_senha]=256 [fuzz_date_util]=256
  [fuzz_validador]=1024 [fuzz_versao_web]=8192
)
if [ -n "${VELMOR_FUZZ_TARGETS:-}" ]; then
  read -ra alvos <<<"$VELMOR_FUZZ_TARGETS"
else
  alvos=("${!max_len[@]}")
fi
mapfile -t alvos < <(printf '%s\n' "${alvos[@]}" | sort)

if [ "$(id -u)" -eq 0 ]; then
  scripts/install-deps.sh
fi
dir=build-fuzz
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DVELMOR_FUZZ=ON \
  -DVELMOR_WERROR="${VELMOR_WERROR:-OFF}" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target velmor_fuzz

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

execucoes="$dir/fuzz-runs"
rm -rf "$execucoes"
mkdir -p "$execucoes"

# One target on a copy of its corpus; what it found stays in its folder.
corre() {
  local alvo=$1 pasta="$execucoes/$1"
  mkdir -p "$pasta"
  cp -r "tests/fuzz/corpus/$alvo" "$pasta/corpus"
  local dicionario=()
  [ -f "tests/fuzz/$alvo.dict" ] && dicionario=(-dict="tests/fuzz/$alvo.dict")
  local rc=0
  "$dir/tests/fuzz/$alvo" -max_len="${max_len[$alvo]}" -timeout=10 -rss_limit_mb=2048 -detect_leaks=1 \
    -max_total_time="$segundos" -print_final_stats=1 -artifact_prefix="$pasta/" "${dicionario[@]}" \
    "$pasta/corpus" >"$pasta/log" 2>&1 || rc=$?
  echo "$rc" >"$pasta/rc"
}

paralelos="${VELMOR_FUZZ_JOBS:-$(nproc)}"
for alvo in "${alvos[@]}"; do
  if [ -z "${max_len[$alvo]:-}" ]; then
    echo "fuzz: unknown target $alvo" >&2
    exit 2
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$paralelos" ]; do
    wait -n || true
  done
  corre "$alvo" &
done
wait

falhou=0
for alvo in "${alvos[@]}"; do
  pasta="$execucoes/$alvo"
  rc=$(cat "$pasta/rc")
  # the last status line: "#123456  DONE   cov: 1234 ft: 5678 corp: ..."
  estado=$(grep -E '^#[0-9]+' "$pasta/log" | tail -n 1 || true)
  execs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$pasta/log" | tail -n 1)
  [ -n "$execs" ] || execs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$estado")
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$estado")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$estado")
  achados=$(find "$pasta" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
  if [ "$rc" -eq 0 ] && [ -z "$achados" ]; then
    veredito="nothing found"
  else
    falhou=1
    tipo=$(grep -m1 -oE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer): [a-z-]+|runtime error:|promessa quebrada: .*' "$pasta/log" || true)
    veredito="FOUND ${tipo:-a failure (exit $rc)}; input: ${achados:-none written}; log: $pasta/log"
  fi
  printf 'fuzz: %-24s %10s executions  cov: %-6s ft: %-6s %s\n' "$alvo" "${execs:-0}" "${cov:--}" "${ft:--}" "$veredito"
done
exit "$falhou"
