#!/usr/bin/env bash
# The main job on local defaults: builds, starts the Firebird server, creates the local
# database when it is missing (embedded engine, under build/home), brings it to its structure,
# runs the start-up checks, and makes a backup of a sample database: checked with gfix, copied
# with gbak, proved by a scratch restore, zipped and enciphered into a .zarv in the working
# folder, whose path is printed. VELMORSALVEX_HOME and VELMORSALVEX_REGISTRY may name another
# program folder and registry file.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh >/dev/null
scripts/start-firebird.sh
export VELMORSALVEX_HOME="${VELMORSALVEX_HOME:-$PWD/build/home}"
export VELMORSALVEX_REGISTRY="${VELMORSALVEX_REGISTRY:-$VELMORSALVEX_HOME/registry.ini}"
cli() { build/src/velmorsalvex-cli --database "$banco" "$@"; }

banco="$VELMORSALVEX_HOME/Banco/VelmorBackup.FB"
if [ ! -f "$banco" ]; then
  scripts/create-database.sh "$banco" >/dev/null
fi
cli update-database
cli check

# a sample customer database, its company and a plan that backs it up on Mondays at 08:00
exemplo="$VELMORSALVEX_HOME/exemplo/EXEMPLO.FDB"
if [ ! -f "$exemplo" ]; then
  scripts/create-database.sh "$exemplo" >/dev/null
  isql-fb -q -ch UTF8 "$exemplo" <<'SQL'
CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60));
INSERT INTO CLIENTES VALUES (1, 'Padaria São João');
INSERT INTO CLIENTES VALUES (2, 'Mercado Boa Vista');
COMMIT;
SQL
fi
if ! cli companies | grep -q 'CNPJ 12345678000195'; then
  VELMORSALVEX_CLOUD_PASSWORD=exemplo cli add-company --name "Empresa de exemplo" --cnpj 12.345.678/0001-95 \
      --code 42 --cloud-user exemplo >/dev/null
fi
if cli plans | grep -q 'Nenhum plano'; then
  isql-fb -q -ch UTF8 "$banco" <<SQL
INSERT INTO BACKUPS (UNIQUEID, EMPRESAID, DESCRICAO, ORIGEM, ATIVO, VERIFICADADOS, REALIZARESTORE, CRIPTOGRAFIA)
  SELECT '$(cat /proc/sys/kernel/random/uuid)', ID, 'Banco de exemplo', '$exemplo', 1, 1, 1, 1 FROM EMPRESA
  WHERE CNPJ = '12345678000195';
INSERT INTO AGENDAMENTOS (ID_BACKUP, TIPO, DIA, HORARIO) SELECT MIN(ID), 0, 1, '08:00' FROM BACKUPS;
COMMIT;
SQL
fi
cli next-runs
plano=$(cli plans | awk -F'\t' '$2 == "Banco de exemplo" { print $1; exit }')
echo "Backup local do plano $plano:"
cli local-backup --plan "$plano"
