#!/usr/bin/env bash
# Uploads a generated .zarv of SIZE MB (default 500) to the cloud simulator over loopback: with
# curl -F file=@FILE, whole with our client, and in parts with our client (waits set to 0), in
# the same run, and prints time and peak memory of each. Usage: bench/run-bench-transferencia.sh [SIZE]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/comum.sh
tamanho="${1:-500}"
cnpj=11222333000181

scripts/build.sh >/dev/null
pasta=$(mktemp -d /var/tmp/velmor-bench.XXXXXX)
simulador=
trap '[ -n "$simulador" ] && kill "$simulador" 2>/dev/null; rm -rf "$pasta"' EXIT
export VELMORSALVEX_HOME="$pasta/home"
export VELMORSALVEX_REGISTRY="$pasta/registry.ini"
mkdir -p "$VELMORSALVEX_HOME" "$pasta/TMP" "$pasta/nuvem"
cat > "$VELMORSALVEX_REGISTRY" <<'INI'
[SOFTWARE\Zarv Informatica\Velmor Salvex\Parametros]
EsperaAposRequisicaoMs=0
EsperaAntesParteMs=0
EsperaEntreExclusoesMs=0
EsperaVerificaJuncaoMs=0
EsperaPlanoMs=0
INI
chmod 600 "$VELMORSALVEX_REGISTRY"

inicia_simulador "$pasta" "$cnpj" 1000000

cria_banco_bench "$pasta" "$cnpj"

arquivo="$pasta/TMP/BENCH.zarv"
head -c "${tamanho}M" /dev/urandom > "$arquivo"
echo "arquivo: $(stat -c %s "$arquivo") bytes"

/usr/bin/time -f '%e %M' -o "$pasta/curl.txt" curl -sf -o /dev/null -F "file=@$arquivo" "$base/zarvcloud/api/upload/$cnpj"
read -r segundos pico < "$pasta/curl.txt"
echo "curl -F: $segundos s, pico de memória $pico KiB"
build/bench/bench-transferencia "$banco" "$arquivo" inteiro
build/bench/bench-transferencia "$banco" "$arquivo" partes
