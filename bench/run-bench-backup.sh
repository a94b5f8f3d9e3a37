#!/usr/bin/env bash
# Times a whole backup run (gfix, gbak, proof restore, zip, .zarv, MD5, whole upload to the cloud
# simulator over loopback, confirm, register) and the restore of that backup from the cloud,
# against gbak -b + gbak -c of the same source in the same round, and prints both with the peak
# memory of our process and a timeline of the run; VELMOR_BENCH_RODADAS rounds (3), then each
# round's ratios and their medians. The cloud waits stay at their defaults (see VELMOR_BENCH_SEM_ESPERAS).
# Each round then does the same for a physical plan (nbackup) on a copy of the source: a verified
# level 0 against gbak -b + gbak -c, a change of 1% of the rows and a level 1 (its bytes against level
# 0's), another change and a level 2, and the restore of that level 2 (a chain of three) against
# gbak -c, each with its peak memory and timeline.
# Usage: bench/run-bench-backup.sh [SIZE_MB]   (default 700)
# The generated source database is kept between runs in /var/tmp/velmor-bench-backup/.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/comum.sh
tamanho="${1:-700}"
[[ "$tamanho" =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/run-bench-backup.sh [SIZE_MB]" >&2; exit 2; }
cnpj=11222333000181

cmake --build build --target velmorsalvex-cli zarvcloud-simulador >/dev/null
scripts/start-firebird.sh
cli_bin="$PWD/build/src/velmorsalvex-cli"

# the source database, generated once per size: varied text that compresses like real data, two indexes
cache=/var/tmp/velmor-bench-backup
origem="$cache/ORIGEM_${tamanho}MB.FDB"
if [ ! -f "$origem.pronto" ]; then
  mkdir -p "$cache"
  rm -f "$origem" "$origem.parcial"
  scripts/create-database.sh "$origem.parcial" >/dev/null
  # filled without forced writes, then indexed (the indexes add about 8%) and set back to forced writes
  gfix -write async "$origem.parcial"
  isql-fb -q "$origem.parcial" <<'SQL'
CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(80), ENDERECO VARCHAR(120),
                       CIDADE VARCHAR(40), VALOR NUMERIC(15,2), CADASTRO TIMESTAMP, OBSERVACAO VARCHAR(200));
COMMIT;
SQL
  inicio=0
  lote=$((tamanho * 1000 < 250000 ? tamanho * 1000 : 250000))
  while [ "$(stat -c %s "$origem.parcial")" -lt $((tamanho * 1024 * 1024 * 92 / 100)) ]; do
    isql-fb -q -ch UTF8 "$origem.parcial" <<SQL
SET TERM ^;
EXECUTE BLOCK AS
DECLARE I INTEGER = $inicio;
DECLARE A INTEGER;
BEGIN
  WHILE (I < $((inicio + lote))) DO
  BEGIN
    A = RAND() * 1000000;
    INSERT INTO CLIENTES VALUES (:I,
      DECODE(MOD(:A, 12), 0, 'Ana', 1, 'Bruno', 2, 'Carla', 3, 'Daniel', 4, 'Elisa', 5, 'Fábio', 6, 'Gabriela',
             7, 'Heitor', 8, 'Isabel', 9, 'João', 10, 'Larissa', 'Marcos') || ' ' ||
      DECODE(MOD(:A / 12, 9), 0, 'Silva', 1, 'Souza', 2, 'Oliveira', 3, 'Pereira', 4, 'Costa', 5, 'Rodrigues',
             6, 'Almeida', 7, 'Nascimento', 'Lima') || ' ' || MOD(:A, 9973),
      DECODE(MOD(:A / 7, 6), 0, 'Rua das Flores', 1, 'Avenida Brasil', 2, 'Rua São José', 3, 'Travessa do Comércio',
             4, 'Rua XV de Novembro', 'Alameda dos Ipês') || ', ' || MOD(:A, 2311) || ' - sala ' || MOD(:A / 3, 40),
      DECODE(MOD(:A / 5, 8), 0, 'Curitiba', 1, 'Campinas', 2, 'Recife', 3, 'Salvador', 4, 'Londrina', 5, 'Goiânia',
             6, 'Belém', 'Joinville'),
      RAND() * 100000,
      DATEADD(CAST(RAND() * 315360000 AS INTEGER) SECOND TO TIMESTAMP '2015-01-01 00:00:00'),
      IIF(MOD(:A, 3) = 0, NULL, 'Pedido ' || UUID_TO_CHAR(GEN_UUID()) || ' entregue em ' || (MOD(:A, 28) + 1) || ' dias'));
    I = I + 1;
  END
END^
SET TERM ;^
COMMIT;
SQL
    inicio=$((inicio + lote))
  done
  isql-fb -q "$origem.parcial" <<'SQL'
CREATE INDEX IX_CLIENTES_NOME ON CLIENTES (NOME);
CREATE INDEX IX_CLIENTES_CADASTRO ON CLIENTES (CADASTRO);
COMMIT;
SQL
  gfix -write sync "$origem.parcial"
  mv "$origem.parcial" "$origem"
  echo "$inicio" > "$origem.pronto"
fi
echo "banco de origem (guardado para as próximas execuções): $origem, $(stat -c %s "$origem") bytes, $(cat "$origem.pronto") linhas"

pasta=$(mktemp -d /var/tmp/velmor-bench.XXXXXX)
simulador=
trap '[ -n "$simulador" ] && kill "$simulador" 2>/dev/null; rm -rf "$pasta"' EXIT
ms() { echo $(( $(date +%s%N) / 1000000 )); }
segundos() { awk -v ms="$1" 'BEGIN { printf "%.1f", ms / 1000 }'; }

# our program: its own folder, registry and database; the cloud simulator on a free port
export VELMORSALVEX_HOME="$pasta/home"
export VELMORSALVEX_REGISTRY="$pasta/registry.ini"
mkdir -p "$VELMORSALVEX_HOME" "$pasta/nuvem"
printf '[SOFTWARE\\Zarv Informatica\\Velmor Salvex\\Parametros]\n' > "$VELMORSALVEX_REGISTRY"
# VELMOR_BENCH_SEM_ESPERAS=1 sets the cloud's pause after each request (1 s by default, after the upload
# and after the registration) to 0, to show what the fixed pauses weigh in a short run
[ "${VELMOR_BENCH_SEM_ESPERAS:-0}" = 1 ] && echo 'EsperaAposRequisicaoMs=0' >> "$VELMORSALVEX_REGISTRY"
chmod 600 "$VELMORSALVEX_REGISTRY"

inicia_simulador "$pasta" "$cnpj" 102400

banco="$pasta/VelmorBackup.FB"
scripts/create-database.sh "$banco" >/dev/null
cli() { "$cli_bin" --database "$banco" "$@"; }
cli update-database >/dev/null
isql-fb -q "$banco" <<SQL
UPDATE CONFIGURACOES SET VALOR = '$base/zarvcloud' WHERE NOMECONFIG = 'URLZARVCLOUD';
UPDATE CONFIGURACOES SET VALOR = '0' WHERE NOMECONFIG = 'UPLOADHTTP';
COMMIT;
SQL
VELMORSALVEX_CLOUD_PASSWORD=segredo cli add-company --name Bench --cnpj "$cnpj" --cloud-user bench >/dev/null
empresa=$(cli companies | awk -F'\t' -v cnpj="CNPJ $cnpj" '$3 == cnpj { print $1; exit }')
senha="$pasta/senha-criptografia"
(umask 077; echo "Bench-$(cut -c1-8 /proc/sys/kernel/random/uuid)" > "$senha")
if cli add-plan --help >/dev/null 2>&1; then
  VELMORSALVEX_SOURCE_PASSWORD='' cli add-plan --description Bench --company "$empresa" --source "$origem" \
      --encryption-password-file "$senha" --weekly dom@03:00 >/dev/null
else
  isql-fb -q "$banco" <<SQL
INSERT INTO BACKUPS (UNIQUEID, EMPRESAID, DESCRICAO, ORIGEM, ATIVO, VERIFICADADOS, REALIZARESTORE, CRIPTOGRAFIA,
                     SENHACRIPTOGRAFIA)
  VALUES ('$(cat /proc/sys/kernel/random/uuid)', $empresa, 'Bench', '$origem', 1, 1, 1, 1, '$(cat "$senha")');
COMMIT;
SQL
fi
plano=$(cli plans | awk -F'\t' '$2 == "Bench" { print $1; exit }')
[ -n "$plano" ] || { echo "o plano do benchmark não foi cadastrado" >&2; exit 1; }

# The physical plan copies a copy of the source, made anew each round so that the cached one stays as
# it was generated and each round starts from the same pages (and an empty backup history). The copy
# is a plain path in our folder, which our process, owner of the file, reads as a file: nbackup
# streams it directly (the log says which way the copy went). Levels are forced with --level.
fisica="$pasta/FISICA.FDB"
cp "$origem" "$fisica"
VELMORSALVEX_SOURCE_PASSWORD='' cli add-plan --description BenchFisica --company "$empresa" --source "$fisica" \
    --encryption-password-file "$senha" --weekly dom@03:00 --physical --levels semana,dia,execucao >/dev/null
plano_fisico=$(cli plans | awk -F'\t' '$2 == "BenchFisica" { print $1; exit }')
[ -n "$plano_fisico" ] || { echo "o plano físico do benchmark não foi cadastrado" >&2; exit 1; }
linhas_origem=$(cat "$origem.pronto")

# Runs our command under /usr/bin/time (its maximum RSS is that of the largest process of the tree,
# gbak included) and samples VmHWM of our process alone every 0.2 s, stamping each new line of its
# output and each tool it starts with the seconds since its start. Sets duracao (ms), pico_proprio
# and pico_arvore (KiB); the output is in $pasta/$1.saida, the timeline in $pasta/$1.linha.
mede() {
  local nome="$1"
  shift
  local inicio pid tempo linhas=0 total filho anterior= hwm
  carimba() { # the output's new lines, with the time
    total=$(wc -l < "$pasta/$nome.saida")
    if [ "$total" -gt "$linhas" ]; then
      sed -n "$((linhas + 1)),${total}p" "$pasta/$nome.saida" | sed "s/^/$(segundos $(($(ms) - inicio)))  /" >> "$pasta/$nome.linha"
      linhas=$total
    fi
  }
  pico_proprio=0
  inicio=$(ms)
  /usr/bin/time -f '%M' -o "$pasta/$nome.time" "$cli_bin" --database "$banco" "$@" > "$pasta/$nome.saida" 2>&1 &
  tempo=$!
  : > "$pasta/$nome.linha"
  pid=
  while kill -0 "$tempo" 2>/dev/null; do
    [ -n "$pid" ] || pid=$(pgrep -P "$tempo" || true)
    if [ -n "$pid" ]; then
      hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
      [ -n "$hwm" ] && pico_proprio=$hwm
      filho=$(pgrep -P "$pid" -l 2>/dev/null | awk '{ print $2 }' | paste -sd, || true)
      if [ "$filho" != "$anterior" ]; then
        echo "$(segundos $(($(ms) - inicio)))  [processo filho: ${filho:-nenhum}]" >> "$pasta/$nome.linha"
        anterior=$filho
      fi
    fi
    carimba
    sleep 0.2
  done
  wait "$tempo" || { cat "$pasta/$nome.saida" >&2; echo "velmorsalvex-cli $* falhou" >&2; exit 1; }
  duracao=$(($(ms) - inicio))
  carimba
  pico_arvore=$(tail -n 1 "$pasta/$nome.time")
  echo "$(segundos $duracao)  [fim]" >> "$pasta/$nome.linha"
}

# the program's log from line N on, with the seconds since the first of those lines (the log marks whole
# seconds), the progress lines between 0% and 100% left out
log_desde() {
  cat "$VELMORSALVEX_HOME"/log/*.txt | tail -n +"$(($1 + 1))" | awk '{
    split($1, d, "-"); split($2, h, ":"); t = mktime(d[1] " " d[2] " " d[3] " " h[1] " " h[2] " " h[3])
    if (/Porcentagem .*: [1-9]0\.00/) next
    if (!t0) t0 = t; sub(/\r$/, ""); printf "%4d  %s\n", t - t0, substr($0, index($0, " : ") + 3, 150) }'
}
linhas_log() { cat "$VELMORSALVEX_HOME"/log/*.txt 2>/dev/null | wc -l; }

# gbak alone, embedded, on the same disk: the copy and its restore. Sets base_backup and base_restore (ms).
mede_base() {
  local t0 t1 t2
  t0=$(ms)
  gbak -b -user SYSDBA "$origem" "$pasta/BASE.FBK"
  t1=$(ms)
  gbak -c -user SYSDBA "$pasta/BASE.FBK" "$pasta/BASE.FDB"
  t2=$(ms)
  base_backup=$((t1 - t0))
  base_restore=$((t2 - t1))
  echo "gbak -b: $(segundos $base_backup) s ($(stat -c %s "$pasta/BASE.FBK") bytes), gbak -c: $(segundos $base_restore) s"
  rm -f "$pasta/BASE.FBK" "$pasta/BASE.FDB"
}

# Measures one command of ours (as mede, name $1, title $2) and prints its last line, its timeline
# and the program's log while it ran.
mede_e_mostra() {
  local nome="$1" titulo="$2" n
  shift 2
  n=$(linhas_log)
  mede "$nome" "$@"
  echo
  echo "== $titulo: $(tail -n 1 "$pasta/$nome.saida")"
  cat "$pasta/$nome.linha"
  echo
  echo "== o log do programa durante: $titulo"
  log_desde "$n"
}

# One round: gbak alone, then our backup run and the restore of its backup, with their timelines.
rodada() {
  mede_base
  mede_e_mostra backup "backup --plan $plano" backup --plan "$plano"
  backup_ms=$duracao backup_pico=$pico_proprio backup_arvore=$pico_arvore
  nuvem_id=$(cli cloud-backups --plan "$plano" | awk -F'\t' 'NR == 1 { print $1 }')
  mede_e_mostra restore "restore --backup $nuvem_id" restore --plan "$plano" --backup "$nuvem_id" --password-file "$senha"
  restore_ms=$duracao restore_pico=$pico_proprio restore_arvore=$pico_arvore
  rm -f "$VELMORSALVEX_HOME"/TMP/Restore/*.FB
}

# Changes 1% of the rows of CLIENTES, the hundredth $1 of its ids: rows stored one after another, so
# about 1% of its data pages (every 100th row would touch about half of them: 40 to 50 rows a page).
# VALOR keeps its size, so the new versions stay on their pages and no index changes.
altera_centesimo() {
  isql-fb -q "$fisica" <<SQL
UPDATE CLIENTES SET VALOR = VALOR + 1 WHERE ID >= $(($1 * linhas_origem / 100)) AND ID < $((($1 + 1) * linhas_origem / 100));
COMMIT;
SQL
}

# The newest backup of level $1 of the physical plan in the cloud: sets nivel_id (its identifier) and
# nivel_bytes (the size of its file as the simulator keeps it, the bytes uploaded).
backup_do_nivel() {
  local arquivo=
  nivel_id=
  IFS=$'\t' read -r nivel_id arquivo < <(cli cloud-backups --plan "$plano_fisico" \
    | awk -F'\t' -v fim="_N$1.zarv" 'substr($3, length($3) - length(fim) + 1) == fim { print $1 "\t" $3; exit }') || true
  [ -n "$nivel_id" ] || { echo "o backup de nível $1 não está na nuvem" >&2; exit 1; }
  nivel_bytes=$(find "$pasta/nuvem" -type f -name "$arquivo" -printf '%s\n' | head -n 1)
  [ -n "$nivel_bytes" ] || { echo "o arquivo $arquivo não está nos dados do simulador" >&2; exit 1; }
}

# One physical round: gbak alone on the pristine copy, a verified level 0, a change of 1% and a level 1,
# another change and a level 2, then the restore of that level 2 (the chain of three), with timelines.
rodada_fisica() {
  rm -f "$fisica"*
  cp "$origem" "$fisica"
  mede_base
  mede_e_mostra fisico0 "backup --plan $plano_fisico --level 0" backup --plan "$plano_fisico" --level 0
  fisico0_ms=$duracao fisico0_pico=$pico_proprio fisico0_arvore=$pico_arvore
  backup_do_nivel 0
  fisico0_bytes=$nivel_bytes
  altera_centesimo 10
  mede_e_mostra fisico1 "backup --plan $plano_fisico --level 1" backup --plan "$plano_fisico" --level 1
  fisico1_ms=$duracao fisico1_pico=$pico_proprio fisico1_arvore=$pico_arvore
  backup_do_nivel 1
  fisico1_bytes=$nivel_bytes
  altera_centesimo 50
  mede_e_mostra fisico2 "backup --plan $plano_fisico --level 2" backup --plan "$plano_fisico" --level 2
  fisico2_ms=$duracao fisico2_pico=$pico_proprio fisico2_arvore=$pico_arvore
  backup_do_nivel 2
  fisico2_bytes=$nivel_bytes
  mede_e_mostra restaura2 "restore --backup $nivel_id (nível 2, cadeia de três)" restore --plan "$plano_fisico" \
    --backup "$nivel_id" --password-file "$senha"
  restaura2_ms=$duracao restaura2_pico=$pico_proprio restaura2_arvore=$pico_arvore
  rm -f "$VELMORSALVEX_HOME"/TMP/Restore/*.FB
}

linha() { # NOME BASE_MS NOSSO_MS PICO_PROPRIO PICO_ARVORE RODADA
  printf '| %-10s | %8s | %9s | %5s | %13s | %14s | %s |\n' "$1" "$(segundos "$2")" "$(segundos "$3")" \
    "$(razao "$3" "$2")" "$(($4 / 1024))" "$(($5 / 1024))" "$6"
}
percentual() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", 100 * a / b }'; }
razao() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
cabecalho() {
  printf '| %-10s | %8s | %9s | %5s | %13s | %14s | %s |\n' "$1" "base (s)" "nosso (s)" razão "pico nosso MB" "pico árvore MB" rodada
  printf '|------------|----------|-----------|-------|---------------|----------------|--------|\n'
}
meta_backup="≤ 0,9 × (gbak -b + gbak -c), < 64 MB"
meta_restore="≤ 1,0 × gbak -c, < 64 MB"
meta_fisico0="≤ 0,35 × (gbak -b + gbak -c), < 128 MB"
meta_nivel1="≤ 5% dos bytes do nível 0"
meta_cadeia="≤ 0,3 × gbak -c, < 128 MB"
mediana() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

rodadas="${VELMOR_BENCH_RODADAS:-3}"
razoes_backup= razoes_restore= tabela=
razoes_fisico0= razoes_nivel1= razoes_cadeia= picos_fisicos= tabela_fisica= tabela_bytes=
for r in $(seq 1 "$rodadas"); do
  echo
  echo "######## rodada $r de $rodadas"
  rodada
  tabela+=$(linha "backup" $((base_backup + base_restore)) "$backup_ms" "$backup_pico" "$backup_arvore" "$r")$'\n'
  tabela+=$(linha "restore" "$base_restore" "$restore_ms" "$restore_pico" "$restore_arvore" "$r")$'\n'
  razoes_backup+="$(razao "$backup_ms" $((base_backup + base_restore)))"$'\n'
  razoes_restore+="$(razao "$restore_ms" "$base_restore")"$'\n'
  echo
  echo "######## rodada $r de $rodadas: plano físico"
  rodada_fisica
  tabela_fisica+=$(linha "backup N0" $((base_backup + base_restore)) "$fisico0_ms" "$fisico0_pico" "$fisico0_arvore" "$r")$'\n'
  tabela_fisica+=$(linha "backup N1" $((base_backup + base_restore)) "$fisico1_ms" "$fisico1_pico" "$fisico1_arvore" "$r")$'\n'
  tabela_fisica+=$(linha "backup N2" $((base_backup + base_restore)) "$fisico2_ms" "$fisico2_pico" "$fisico2_arvore" "$r")$'\n'
  tabela_fisica+=$(linha "restore N2" "$base_restore" "$restaura2_ms" "$restaura2_pico" "$restaura2_arvore" "$r")$'\n'
  tabela_bytes+=$(printf '| %12s | %12s | %8s | %12s | %8s | %s |' "$fisico0_bytes" "$fisico1_bytes" \
    "$(percentual "$fisico1_bytes" "$fisico0_bytes")" "$fisico2_bytes" "$(percentual "$fisico2_bytes" "$fisico0_bytes")" "$r")$'\n'
  razoes_fisico0+="$(razao "$fisico0_ms" $((base_backup + base_restore)))"$'\n'
  razoes_nivel1+="$(percentual "$fisico1_bytes" "$fisico0_bytes")"$'\n'
  razoes_cadeia+="$(razao "$restaura2_ms" "$base_restore")"$'\n'
  picos_fisicos+="$fisico0_pico"$'\n'"$fisico1_pico"$'\n'"$fisico2_pico"$'\n'"$restaura2_pico"$'\n'
done

echo
echo "Memória: 'nosso' é o VmHWM do processo velmorsalvex-cli (amostrado a cada 0,2 s); 'árvore' é o máximo"
echo "de /usr/bin/time, o maior processo da árvore (gbak e gfix incluídos). Base do backup: gbak -b + gbak -c;"
echo "base da restauração: gbak -c."
cabecalho ""
printf '%s' "$tabela"
echo
echo "Mediana das razões em $rodadas rodadas: backup $(printf '%s' "$razoes_backup" | mediana) (meta: $meta_backup);" \
  "restauração $(printf '%s' "$razoes_restore" | mediana) (meta: $meta_restore)."
echo
echo "Plano físico (nbackup): base dos backups de nível 0, 1 e 2: gbak -b + gbak -c; base da restauração"
echo "do nível 2 (a cadeia dos níveis 0, 1 e 2): gbak -c. Antes do nível 1 e antes do nível 2, 1% das linhas"
echo "de CLIENTES (ids seguidos) muda."
cabecalho ""
printf '%s' "$tabela_fisica"
echo
printf '| %12s | %12s | %8s | %12s | %8s | %s |\n' "N0 (bytes)" "N1 (bytes)" "N1/N0 %" "N2 (bytes)" "N2/N0 %" rodada
printf '|--------------|--------------|----------|--------------|----------|--------|\n'
printf '%s' "$tabela_bytes"
echo
echo "Medianas em $rodadas rodadas: backup de nível 0 $(printf '%s' "$razoes_fisico0" | mediana) (meta: $meta_fisico0);" \
  "bytes do nível 1 $(printf '%s' "$razoes_nivel1" | mediana)% dos do nível 0 (meta: $meta_nivel1);" \
  "restauração da cadeia de três $(printf '%s' "$razoes_cadeia" | mediana) (meta: $meta_cadeia);" \
  "maior pico do nosso processo no plano físico $(( $(printf '%s' "$picos_fisicos" | sort -n | tail -n 1) / 1024 )) MB."
