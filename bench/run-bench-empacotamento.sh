#!/usr/bin/env bash
# Packs a gbak backup of a generated database of several hundred MB with our code (the backup
# file's stream, as a run makes it) and with the shell pipeline zip -6 | openssl enc -aes-128-ecb |
# md5sum, in the same run, and prints both; each of our lines ends with the deflate of the ZIP entry
# alone on one thread and on all. At level 1 the gbak file is packed again restricted to two cores,
# and so is the physical copy (nbackup -B 0) of the same database, on all cores and on two.
# Usage: bench/run-bench-empacotamento.sh [ROWS] [LEVELS...]   (default 4000000 rows, levels 1 6)
# VELMOR_BUILD_DIR names the build folder (build by default), TMPDIR the scratch place (/var/tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
linhas="${1:-4000000}"
shift || true
niveis=("${@:-1 6}")

scripts/build.sh >/dev/null
build="${VELMOR_BUILD_DIR:-build}"
pasta=$(mktemp -d "${TMPDIR:-/var/tmp}/velmor-bench.XXXXXX")
trap 'rm -rf "$pasta"' EXIT
scripts/create-database.sh "$pasta/gerado.fdb" >/dev/null
isql-fb -q "$pasta/gerado.fdb" <<SQL
CREATE TABLE DADOS (ID INTEGER NOT NULL, TEXTO VARCHAR(200), VALOR DOUBLE PRECISION, DATA TIMESTAMP);
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < $linhas) DO
  BEGIN
    INSERT INTO DADOS VALUES (:I, 'Cliente ' || :I || ' ' || UUID_TO_CHAR(GEN_UUID()) || ' rua das flores, ' || MOD(:I, 977),
                              RAND() * 100000, DATEADD(MOD(:I, 3650) DAY TO DATE '2015-01-01'));
    I = I + 1;
  END
END^
SET TERM ;^
COMMIT;
SQL
gbak -b -user SYSDBA "$pasta/gerado.fdb" "$pasta/BACKUP.FBK"
nbackup -U SYSDBA -B 0 "$pasta/gerado.fdb" "$pasta/BACKUP.NBK" >/dev/null
rm -f "$pasta/gerado.fdb"
echo "arquivo de backup: $(stat -c %s "$pasta/BACKUP.FBK") bytes; cópia física: $(stat -c %s "$pasta/BACKUP.NBK") bytes"

for nivel in ${niveis[*]}; do
  "$build/bench/bench-empacotamento" "$pasta/BACKUP.FBK" "$nivel"
done
echo "cópia física (nbackup -B 0):"
"$build/bench/bench-empacotamento" "$pasta/BACKUP.NBK" 1
if [ "$(nproc)" -gt 2 ]; then
  for arquivo in BACKUP.FBK BACKUP.NBK; do
    echo "$arquivo em dois núcleos (taskset -c 0,1):"
    taskset -c 0,1 "$build/bench/bench-empacotamento" "$pasta/$arquivo" 1
  done
fi
rm -f "$pasta/BACKUP.NBK"

inicio=$(date +%s%N)
(cd "$pasta" && zip -q -6 backup-shell.zip BACKUP.FBK)
openssl enc -aes-128-ecb -nosalt -K 00000000000000000000000000000000 -in "$pasta/backup-shell.zip" -out "$pasta/backup-shell.zarv"
md5sum "$pasta/backup-shell.zarv" >/dev/null
fim=$(date +%s%N)
echo "shell (zip -6 + openssl enc -aes-128-ecb + md5sum): $(( (fim - inicio) / 1000000 )) ms, zip $(stat -c %s "$pasta/backup-shell.zip") bytes"
