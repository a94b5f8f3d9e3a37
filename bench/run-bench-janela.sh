#!/usr/bin/env bash
# The main window against a cloud that holds every status answer for 2 s: prints the longest
# pause of the window's event loop while cloud refreshes run (target: below 50 ms).
# Usage: bench/run-bench-janela.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/comum.sh
segundos="${1:-10}"
cnpj=11222333000181

scripts/build.sh >/dev/null
pasta=$(mktemp -d /var/tmp/velmor-bench.XXXXXX)
simulador=
trap '[ -n "$simulador" ] && kill "$simulador" 2>/dev/null; rm -rf "$pasta"' EXIT
export VELMORSALVEX_HOME="$pasta/home"
export VELMORSALVEX_REGISTRY="$pasta/registry.ini"
mkdir -p "$VELMORSALVEX_HOME"
printf '[SISTEMA]\nPRIMEIROACESSO=N\nVERIFICACONFIGURACAOEMAIL=N\n' > "$VELMORSALVEX_HOME/VelmorSalvex.ini"

inicia_simulador "$pasta" "$cnpj" 10240
curl -sf -o /dev/null -H 'Content-Type: application/json' \
  -d '{"rota":"/api/consultarStatus","acao":"atrasar","atrasoMs":2000,"vezes":-1}' "$base/controle/falha"

cria_banco_bench "$pasta" "$cnpj"
empresa=$(echo "SELECT MAX(ID) FROM EMPRESA;" | isql-fb -q "$banco" | awk 'NF == 1 && $1 ~ /^[0-9]+$/ { print $1 }')
build/bench/bench-janela "$banco" "$empresa" "$segundos"
