# Shared by the benchmarks: sourced, not run.

# Starts the cloud simulator on a free port with its data in $1/nuvem and opens the account of
# CNPJ $2 (user "bench", password "segredo") with a plan of $3 MB; sets $simulador (its pid) and
# $base (its address).
inicia_simulador() {
  local pasta="$1" cnpj="$2" tamanho="$3"
  mkdir -p "$pasta/nuvem"
  build/tools/zarvcloud-simulador --porta 0 --dados "$pasta/nuvem" > "$pasta/simulador.txt" &
  simulador=$!
  for _ in $(seq 50); do grep -q '^PORTA ' "$pasta/simulador.txt" && break; sleep 0.1; done
  local porta
  porta=$(awk '/^PORTA / { print $2 }' "$pasta/simulador.txt")
  base="http://127.0.0.1:$porta"
  curl -sf -o /dev/null -H 'Content-Type: application/json' -d "{\"cnpj\":\"$cnpj\",\"usuario\":\"bench\",\
\"senha\":\"segredo\",\"cadastrada\":true,\"plano\":{\"id\":1,\"tamanho\":$tamanho,\"descricao\":\"Bench\",\"ativo\":true,\
\"codigoSac\":1}}" "$base/controle/conta"
}

# Makes the program's database $1/bench.fdb with the company of CNPJ $2 (cloud user "bench")
# and the cloud address $base; sets $banco and the function cli (velmorsalvex-cli on it).
cria_banco_bench() {
  banco="$1/bench.fdb"
  scripts/create-database.sh "$banco" >/dev/null
  cli() { build/src/velmorsalvex-cli --database "$banco" "$@"; }
  cli update-database >/dev/null
  VELMORSALVEX_CLOUD_PASSWORD=segredo cli add-company --name Bench --cnpj "$2" --cloud-user bench >/dev/null
  isql-fb -q "$banco" <<SQL
UPDATE CONFIGURACOES SET VALOR = '$base/zarvcloud' WHERE NOMECONFIG = 'URLZARVCLOUD';
COMMIT;
SQL
}
