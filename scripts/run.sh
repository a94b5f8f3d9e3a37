#!/usr/bin/env bash
# The main job on local defaults, end to end against the cloud simulator: builds, starts the
# Firebird server, creates the local database when it is missing (embedded engine, under
# build/home) and brings it to its structure, runs the start-up checks, starts the cloud
# simulator and points the program at it, opens the company's account there, registers a sample
# database with accented rows, its company and a plan, backs the plan up to the cloud, restores
# the newest backup the cloud keeps and compares the restored rows with the source's, then verifies
# that backup in the cloud by a restore into a scratch database.
# VELMORSALVEX_HOME and VELMORSALVEX_REGISTRY may name another program folder and registry file.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh >/dev/null
scripts/start-firebird.sh
export VELMORSALVEX_HOME="${VELMORSALVEX_HOME:-$PWD/build/home}"
export VELMORSALVEX_REGISTRY="${VELMORSALVEX_REGISTRY:-$VELMORSALVEX_HOME/registry.ini}"
cli() { build/src/velmorsalvex-cli --database "$banco" "$@"; }
falha() { echo "run.sh: $*" >&2; exit 1; }
mkdir -p "$VELMORSALVEX_HOME"

# the cloud waits keep their defaults, except the two that would sleep for minutes (between
# tries to delete a failed upload, between checks of a join of parts)
parametros='[SOFTWARE\Zarv Informatica\Velmor Salvex\Parametros]'
if ! grep -qF "$parametros" "$VELMORSALVEX_REGISTRY" 2>/dev/null; then
  (umask 077; printf '%s\nEsperaEntreExclusoesMs=1000\nEsperaVerificaJuncaoMs=1000\n' "$parametros" >>"$VELMORSALVEX_REGISTRY")
fi

banco="$VELMORSALVEX_HOME/Banco/VelmorBackup.FB"
if [ ! -f "$banco" ]; then
  scripts/create-database.sh "$banco" >/dev/null
fi
cli update-database
cli check

# the cloud simulator on a free port, stopped when the script ends
nuvem="$VELMORSALVEX_HOME/nuvem"
porta_simulador=$(mktemp)
build/tools/zarvcloud-simulador --dados "$nuvem" --porta 0 >"$porta_simulador" 2>>"$VELMORSALVEX_HOME/simulador-nuvem.log" &
simulador=$!
trap 'kill "$simulador" 2>/dev/null || true; wait "$simulador" 2>/dev/null || true; rm -f "$porta_simulador"' EXIT
porta=
for _ in $(seq 1 100); do
  porta=$(awk '$1 == "PORTA" && $2 ~ /^[0-9]+$/ { print $2 }' "$porta_simulador")
  [ -n "$porta" ] && break
  kill -0 "$simulador" 2>/dev/null || falha "o simulador da nuvem não iniciou (veja $VELMORSALVEX_HOME/simulador-nuvem.log)"
  sleep 0.1
done
[ -n "$porta" ] || falha "o simulador da nuvem não informou a sua porta"
url="http://127.0.0.1:$porta"
echo "Simulador da Zarv Cloud em $url"
isql-fb -q "$banco" <<SQL
UPDATE CONFIGURACOES SET VALOR = '$url/zarvcloud' WHERE NOMECONFIG = 'URLZARVCLOUD';
COMMIT;
SQL

# the company's account in the cloud and in the program
cnpj=12345678000195
senha_nuvem=exemplo
curl -fsS -o /dev/null -H 'Content-Type: application/json' "$url/controle/conta" -d "{\"cnpj\":\"$cnpj\",
  \"usuario\":\"exemplo\",\"senha\":\"$senha_nuvem\",\"cadastrada\":true,\"plano\":{\"id\":1,\"tamanho\":10240,
  \"descricao\":\"10 GB\",\"ativo\":true,\"codigoSac\":1}}"
if ! cli companies | grep -q "CNPJ $cnpj"; then
  VELMORSALVEX_CLOUD_PASSWORD="$senha_nuvem" cli add-company --name "Empresa de exemplo" --cnpj "$cnpj" --code 42 \
      --cloud-user exemplo >/dev/null
fi
empresa=$(cli companies | awk -F'\t' -v cnpj="CNPJ $cnpj" '$3 == cnpj { print $1; exit }')

# a sample customer database, and a plan that backs it up on Mondays at 08:00 and on the 1st
exemplo="$VELMORSALVEX_HOME/exemplo/EXEMPLO.FDB"
senha_criptografia="$VELMORSALVEX_HOME/exemplo/senha-criptografia"
if [ ! -f "$exemplo" ]; then
  scripts/create-database.sh "$exemplo" >/dev/null
  isql-fb -q -ch UTF8 "$exemplo" <<'SQL'
CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60));
INSERT INTO CLIENTES VALUES (1, 'Padaria São João');
INSERT INTO CLIENTES VALUES (2, 'Mercado Boa Vista');
INSERT INTO CLIENTES VALUES (3, 'Açougue Irmãos Araújo');
COMMIT;
SQL
fi
if [ ! -f "$senha_criptografia" ]; then
  (umask 077; echo "Exemplo-$(cat /proc/sys/kernel/random/uuid | cut -c1-8)" >"$senha_criptografia")
fi
plano=$(cli plans | awk -F'\t' '$2 == "Banco de exemplo" { print $1; exit }')
if [ -z "$plano" ]; then
  # an empty source password: the factory SYSDBA password
  VELMORSALVEX_SOURCE_PASSWORD='' cli add-plan --description "Banco de exemplo" --company "$empresa" \
      --source "$exemplo" --encryption-password-file "$senha_criptografia" --keep 5 \
      --weekly seg@08:00 --monthly 1@02:00
  plano=$(cli plans | awk -F'\t' '$2 == "Banco de exemplo" { print $1; exit }')
fi
cli next-runs

echo "Backup do plano $plano para a Zarv Cloud:"
cli backup --plan "$plano"
nuvem_id=$(cli cloud-backups --plan "$plano" | awk -F'\t' 'NR == 1 { print $1 }')
[[ "$nuvem_id" =~ ^[0-9]+$ ]] || falha "a nuvem não lista nenhum backup do plano $plano"

echo "Restauração do backup $nuvem_id:"
# the restore's last line names the restored database
saida_restauracao="$VELMORSALVEX_HOME/restauracao.txt"
cli restore --plan "$plano" --backup "$nuvem_id" --password-file "$senha_criptografia" | tee "$saida_restauracao"
restaurado=$(tail -n 1 "$saida_restauracao")
[ -f "$restaurado" ] || falha "a restauração não informou o banco restaurado"

linhas() { isql-fb -q -ch UTF8 "$1" <<<'SELECT ID, NOME FROM CLIENTES ORDER BY ID;'; }
origem=$(linhas "$exemplo")
[ -n "$origem" ] || falha "o banco de origem não tem linhas para comparar"
if [ "$origem" != "$(linhas "$restaurado")" ]; then
  falha "as linhas do banco restaurado $restaurado diferem das do banco de origem"
fi
echo "As linhas do banco restaurado conferem com as do banco de origem."

echo "Verificação do backup $nuvem_id na nuvem (restauração num banco temporário, registros por tabela):"
cli verify --plan "$plano" --backup "$nuvem_id" || falha "a verificação do backup $nuvem_id falhou"
cli plans
