#!/usr/bin/env bash
# try-package.sh [DEB]   (default: the package in build/, see package.sh)
# Installs the Debian package into a throwaway copy of this machine's root and checks what its
# maintainer scripts and its root update unit do there, also against the users who share the
# application folder: first installation, the service user and an operator reaching the
# program's database through the Firebird server, a user outside the group refused; links
# planted by the service user and by an operator where the postinst makes folders, where root's
# runs of the command-line twin log, and where the update request lies (none is followed); then
# updates through APT from a signed repository served on loopback: a repository signed by another
# key, an older version, a version whose dependency is missing, a newer version that needs a new
# dependency (asked for by the service through the version service's simulator, from the
# package's build folder), a version whose configuration fails (the service runs afterwards in
# every case); a 1.5 GiB answer of the version service refused without growing the service; and
# last an upgrade, removal and purge keeping the data, and a new installation over it.
# The copy is an overlay (writes go to memory) in its own mount, process and network namespaces,
# with its own Firebird server on its own loopback: nothing reaches the real root. Run as root.
# systemd does not run there: a stand-in for systemctl runs the companion service's unit as
# systemd would (its user, environment and command), so that the maintainer scripts and the
# update unit's command really stop and start it.
set -euo pipefail
cd "$(dirname "$0")/.."

pacote="${1:-}"
if [ -z "$pacote" ]; then
  pacote=$(find build -maxdepth 1 -name 'velmorsalvex_*.deb' -printf '%T@ %p\n' 2>/dev/null | sort -n | tail -n 1 | cut -d' ' -f2-)
fi
[ -f "$pacote" ] || { echo "try-package.sh: no package (make one with scripts/package.sh)" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "try-package.sh: run as root" >&2; exit 2; }
for programa in apt-ftparchive gpg; do
  command -v "$programa" >/dev/null || { echo "try-package.sh: $programa is missing (scripts/install-deps.sh)" >&2; exit 2; }
done
pacote=$(readlink -f "$pacote")
simulador=$(dirname "$pacote")/tools/versoes-simulador
[ -x "$simulador" ] || { echo "try-package.sh: no $simulador (cmake --build $(dirname "$pacote") --target versoes-simulador)" >&2; exit 2; }
pasta=$(mktemp -d)
trap 'rmdir "$pasta"' EXIT

unshare --mount --net --pid --fork --mount-proc --propagation private bash -s "$pacote" "$pasta" "$simulador" <<'NAMESPACE'
set -euo pipefail
pacote=$1
mount -t tmpfs tmpfs "$2"
mkdir "$2/superior" "$2/trabalho" "$2/raiz"
mount -t overlay overlay -o lowerdir=/,upperdir="$2/superior",workdir="$2/trabalho" "$2/raiz"
raiz=$2/raiz
mount -t proc proc "$raiz/proc"
mount --rbind /dev "$raiz/dev"
mount -t tmpfs tmpfs "$raiz/tmp"
mount -t tmpfs tmpfs "$raiz/run"
ip link set lo up
cp "$pacote" "$raiz/root/velmorsalvex.deb"
cp "$3" "$raiz/root/versoes-simulador"

# the stand-in for systemctl: the companion service's unit is run as its unit says; the other
# units are accepted and left alone; work on the unit files alone (--root) goes to the real one
cp "$raiz/usr/bin/systemctl" "$raiz/root/systemctl.real"
cat >"$raiz/root/systemctl" <<'SYSTEMCTL'
#!/bin/bash
for a in "$@"; do case "$a" in --root=*) exec /root/systemctl.real "$@" ;; esac; done
estado=/run/ensaio
mkdir -p "$estado"
verbo=
unidades=()
for a in "$@"; do
  case "$a" in
    --version) echo "systemd 252 (ensaio)"; exit 0 ;;
    -*) ;;
    *) if [ -z "$verbo" ]; then verbo=$a; else unidades+=("$a"); fi ;;
  esac
done
nome() { case "$1" in *.*) echo "$1" ;; *) echo "$1.service" ;; esac; }
ativo() {
  local pid
  pid=$(cat "$estado/$1.pid" 2>/dev/null) || return 1
  [ -r "/proc/$pid/stat" ] && [ "$(cut -d' ' -f3 "/proc/$pid/stat")" != Z ]
}
chave() { sed -n "s/^$2=//p" "/lib/systemd/system/$1" | head -n 1; }
inicia() {
  ativo "$1" && return 0
  [ -f "/lib/systemd/system/$1" ] || return 5
  local usuario ambiente comando mascara
  usuario=$(chave "$1" User)
  ambiente=$(chave "$1" Environment)
  comando=$(chave "$1" ExecStart)
  mascara=$(chave "$1" UMask)
  # shellcheck disable=SC2086
  (umask "${mascara:-0022}"; exec setsid setpriv --reuid="$usuario" --regid="$usuario" --init-groups -- env $ambiente $comando \
    >>"$estado/$1.saida" 2>&1 </dev/null) &
  echo $! >"$estado/$1.pid"
}
para() {
  ativo "$1" || return 0
  local pid
  pid=$(cat "$estado/$1.pid")
  kill -TERM "$pid"
  for _ in $(seq 1 1200); do ativo "$1" || return 0; sleep 0.1; done
  kill -KILL "$pid"
}
for u in "${unidades[@]}"; do
  u=$(nome "$u")
  [ "$u" = VelmorSalvexService.service ] || continue
  case "$verbo" in
    start) inicia "$u" ;;
    restart) para "$u"; inicia "$u" ;;
    stop) para "$u" ;;
    is-active) if ativo "$u"; then echo active; else echo inactive; exit 3; fi ;;
    show) echo LoadState=loaded; if ativo "$u"; then echo ActiveState=active; else echo ActiveState=inactive; fi; echo FreezerState=running ;;
  esac
done
case "$verbo" in is-enabled) echo enabled ;; esac
exit 0
SYSTEMCTL
chmod 0755 "$raiz/root/systemctl"
mount --bind "$raiz/root/systemctl" "$raiz/usr/bin/systemctl"
mkdir -p "$raiz/run/systemd/system"

exec chroot "$raiz" /bin/bash -s <<'COPIA'
set -euo pipefail
falha() { echo "try-package.sh: $*" >&2; exit 1; }
confere() { # PATH MODE OWNER:GROUP
  [ "$(stat -c '%a %U:%G' "$1")" = "$2 $3" ] || falha "$1 is $(stat -c '%a %U:%G' "$1"), not $2 $3"
}
home=/var/lib/velmorsalvex
registro=/etc/velmorsalvex/registry.ini
pedido=/var/spool/velmorsalvex/pedido/ATUALIZAR
servico=VelmorSalvexService
como() { local usuario=$1; shift; runuser -u "$usuario" -- "$@"; }
servico_log() { cat "$home"/log/Logvelmorsalvex-service*.txt 2>/dev/null || true; }
servico_pid() { cat /run/ensaio/$servico.service.pid; }
ativo() { systemctl is-active "$servico" >/dev/null || falha "the companion service is not running: $1"; }
aguarda_log() { # TEXT
  for _ in $(seq 1 150); do servico_log | grep -qF "$1" && return 0; sleep 0.2; done
  falha "the service's log never said \"$1\": $(servico_log | tail -n 3)"
}
versao() { dpkg-query -W -f='${Version}' "${1:-velmorsalvex}" 2>/dev/null || true; }
# what the root update unit runs, as the unit runs it; its output, and its exit code in $codigo
unidade_atualizacao=/lib/systemd/system/velmorsalvex-atualizacao.service
atualiza() {
  local comando ambiente
  comando=$(sed -n 's/^ExecStart=//p' "$unidade_atualizacao")
  ambiente=$(sed -n 's/^Environment=//p' "$unidade_atualizacao")
  codigo=0
  # shellcheck disable=SC2086
  saida=$(env $ambiente $comando 2>&1) || codigo=$?
}
# PATH: owner, mode and inode, to be compared afterwards
marca() { stat -c '%a %U:%G %i' "$1"; }

# a machine where the Firebird server runs (in a chroot invoke-rc.d leaves services alone)
rm -f /usr/sbin/policy-rc.d
/etc/init.d/firebird3.0 start >/dev/null
for _ in $(seq 1 50); do (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null && break; sleep 0.2; done

echo "== first installation"
dpkg -i /root/velmorsalvex.deb
[ "$(getent passwd velmorsalvex | cut -d: -f6,7)" = "$home:/usr/sbin/nologin" ] || falha "the user velmorsalvex is not as expected"
confere "$home" 2771 velmorsalvex:velmorsalvex
confere "$home/log" 2770 velmorsalvex:velmorsalvex
confere "$home/Banco" 2770 firebird:velmorsalvex
confere "$home/Banco/VelmorBackup.FB" 660 firebird:firebird
confere "$registro" 640 root:velmorsalvex
confere /var/spool/velmorsalvex 755 root:root
confere /var/spool/velmorsalvex/pedido 700 velmorsalvex:velmorsalvex
grep -qx "CaminhoBD=localhost:$home/Banco/VelmorBackup.FB" "$registro" || falha "the registry does not name the database through the server"
[ -L /etc/systemd/system/multi-user.target.wants/VelmorSalvexService.service ] || falha "the service is not enabled"
[ -L /etc/systemd/system/multi-user.target.wants/velmorsalvex-atualizacao.path ] || falha "the update request is not watched"
[ -z "$(find "$home" -user root)" ] || falha "root left files in the shared folder: $(find "$home" -user root)"
[ -z "$(find /var/lib -maxdepth 1 -name 'velmorsalvex-configuracao.*')" ] || falha "the postinst's private folder stayed"
ativo "after the first installation"

echo "== the service user and an operator reach the database through the server"
como velmorsalvex env VELMORSALVEX_HOME=$home /usr/lib/velmorsalvex/velmorsalvex-cli check >/dev/null ||
  falha "the service user cannot reach the database"
adduser --quiet --disabled-password --gecos "" operador >/dev/null
adduser --quiet operador velmorsalvex
como operador velmorsalvex-cli check >/dev/null || falha "an operator cannot reach the database"
VELMORSALVEX_CLOUD_PASSWORD=exemplo como operador velmorsalvex-cli add-company --name "Padaria São João" \
  --cnpj 12.345.678/0001-95 --cloud-user padaria >/dev/null || falha "an operator cannot register a company"
adduser --quiet --disabled-password --gecos "" visitante >/dev/null
if como visitante velmorsalvex-cli check >/dev/null 2>&1; then falha "a user outside the group reads the registry"; fi

echo "== the companion service, started as its unit starts it, reads the plans and stops on SIGTERM"
aguarda_log "Serviço Velmor Salvex iniciado"
systemctl stop "$servico"
servico_log | grep -q "Serviço Velmor Salvex encerrado." || falha "the service's log has no end"
if servico_log | grep -q "Não foi possível ler os planos"; then falha "the service cannot read the plans: $(servico_log | tail -n 3)"; fi
systemctl start "$servico"

echo "== links planted in the shared folder by the service user and by an operator are not followed by the postinst"
sbin=$(marca /usr/local/sbin; ls -A /usr/local/sbin)
crond=$(marca /etc/cron.d; ls -A /etc/cron.d)
como velmorsalvex mv "$home/log" "$home/log.guardado"
como velmorsalvex ln -s /usr/local/sbin "$home/log"
como operador mv "$home/Banco" "$home/Banco.guardado"
como operador ln -s /etc/cron.d "$home/Banco"
dpkg -i /root/velmorsalvex.deb >/dev/null
[ "$(marca /usr/local/sbin; ls -A /usr/local/sbin)" = "$sbin" ] || falha "/usr/local/sbin changed: $(marca /usr/local/sbin)"
[ "$(marca /etc/cron.d; ls -A /etc/cron.d)" = "$crond" ] || falha "/etc/cron.d changed: $(marca /etc/cron.d)"
[ ! -L "$home/log" ] && [ ! -L "$home/Banco" ] || falha "a planted link stayed where a folder must be"
confere "$home/log" 2770 velmorsalvex:velmorsalvex
confere "$home/Banco" 2770 firebird:velmorsalvex
ativo "after the configuration with planted links"
# the folders as they were
systemctl stop "$servico"
rm -rf "$home/log" "$home/Banco"
mv "$home/log.guardado" "$home/log"
mv "$home/Banco.guardado" "$home/Banco"
systemctl start "$servico"

echo "== root's runs of the command-line twin do not log through a link"
como velmorsalvex ln -sf /etc/nologin "$home/log/Logvelmorsalvex-cli$(date +%Y%m%d).txt"
velmorsalvex-cli check >/dev/null || true
[ ! -e /etc/nologin ] || falha "root wrote the log into /etc/nologin"
rm -f "$home/log/Logvelmorsalvex-cli$(date +%Y%m%d).txt"

echo "== the update request: its folder cannot be replaced, and a link in its place is removed, not followed"
if como velmorsalvex mv /var/spool/velmorsalvex/pedido /var/spool/velmorsalvex/outro 2>/dev/null; then
  falha "the service user replaced the request's folder"
fi
mkdir -p /etc/alvo
echo raiz >/etc/alvo/ATUALIZAR
como velmorsalvex ln -s /etc/alvo/ATUALIZAR "$pedido"
# the request's old place, in the shared folder, means nothing now
como velmorsalvex ln -s /etc/alvo "$home/VERSOES_N"

echo "== updates through APT: a repository signed by another key is refused"
chaves=/root/chaves
mkdir -p -m 0700 "$chaves/maker" "$chaves/outra"
for k in maker outra; do
  GNUPGHOME="$chaves/$k" gpg --batch --quiet --passphrase '' --quick-gen-key "Ensaio $k <$k@ensaio.example>" ed25519 sign never 2>/dev/null
done
mkdir -p /etc/apt/keyrings
GNUPGHOME="$chaves/maker" gpg --armor --export >/etc/apt/keyrings/velmorsalvex-ensaio.asc
fonte=/etc/apt/sources.list.d/velmorsalvex.sources
grep -q '^Signed-By: /usr/share/keyrings/velmorsalvex-archive-keyring.asc$' "$fonte" || falha "the package's APT source does not name its key"
[ -s /usr/share/keyrings/velmorsalvex-archive-keyring.asc ] || falha "the package carries no APT key"
# the packages: this one under other versions and dependencies, and a new dependency
pacotes=/root/pacotes
mkdir -p "$pacotes"
reempacota() { # VERSION EXTRA_DEPENDENCY FAILING_POSTINST
  local d=/tmp/pacote-$1
  dpkg-deb -R /root/velmorsalvex.deb "$d"
  sed -i "s/^Version: .*/Version: $1/" "$d/DEBIAN/control"
  [ -z "$2" ] || sed -i "s/^Depends: \(.*\)$/Depends: \1, $2/" "$d/DEBIAN/control"
  [ -z "$3" ] || printf '#!/bin/sh\necho "velmorsalvex: a configuração falhou de propósito" >&2\nexit 1\n' >"$d/DEBIAN/postinst"
  dpkg-deb --root-owner-group -b "$d" "$pacotes/velmorsalvex_$1.deb" >/dev/null
  rm -rf "$d"
}
mkdir -p /tmp/extra/DEBIAN
printf 'Package: velmorsalvex-extra\nVersion: 1.0\nArchitecture: all\nMaintainer: Ensaio <e@ensaio.example>\nDescription: nova dependência do ensaio\n' \
  >/tmp/extra/DEBIAN/control
dpkg-deb --root-owner-group -b /tmp/extra "$pacotes/velmorsalvex-extra_1.0.deb" >/dev/null
reempacota 0.9 "" ""
reempacota 99.0 velmorsalvex-extra ""
reempacota 99.1 "velmorsalvex-ausente (>= 1)" ""
reempacota 99.5 "" falha
repositorio=/srv/repositorio
mkdir -p "$repositorio"
/usr/bin/python3 -m http.server 8080 --bind 127.0.0.1 --directory "$repositorio" >/dev/null 2>&1 &
for _ in $(seq 1 50); do (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null && break; sleep 0.2; done
# publica NAME KEY DEB...: a repository of its own under NAME, signed with KEY, named by the package's source
publica() {
  local nome=$1 chave=$2 r="$repositorio/$1"
  shift 2
  mkdir -p "$r/pool" "$r/dists/stable/main/binary-$(dpkg --print-architecture)"
  for p in "$@"; do cp "$pacotes/$p" "$r/pool/"; done
  (cd "$r" && apt-ftparchive packages pool >"dists/stable/main/binary-$(dpkg --print-architecture)/Packages")
  apt-ftparchive -o APT::FTPArchive::Release::Suite=stable -o APT::FTPArchive::Release::Codename=stable \
    -o APT::FTPArchive::Release::Components=main \
    -o "APT::FTPArchive::Release::Architectures=$(dpkg --print-architecture)" release "$r/dists/stable" >/tmp/Release
  mv /tmp/Release "$r/dists/stable/Release"
  GNUPGHOME="$chaves/$chave" gpg --batch --yes --quiet --clearsign -o "$r/dists/stable/InRelease" "$r/dists/stable/Release"
  sed -i "s|^URIs: .*|URIs: http://127.0.0.1:8080/$nome/|; s|^Signed-By: .*|Signed-By: /etc/apt/keyrings/velmorsalvex-ensaio.asc|" "$fonte"
}
publica alheio outra velmorsalvex_99.0.deb velmorsalvex-extra_1.0.deb
pid=$(servico_pid)
atualiza
[ "$codigo" -eq 1 ] || falha "a repository signed by another key was taken (exit $codigo): $saida"
grep -qF "A fonte de pacotes $fonte não pôde ser lida" <<<"$saida" || falha "the refusal does not say why: $saida"
[ "$(versao)" = "$(dpkg-deb -f /root/velmorsalvex.deb Version)" ] && [ -z "$(versao velmorsalvex-extra)" ] ||
  falha "something was installed from a repository signed by another key"
[ ! -e "$pedido" ] && [ ! -L "$pedido" ] || falha "the update request stayed"
[ "$(cat /etc/alvo/ATUALIZAR)" = raiz ] || falha "root removed a file through the request's link"
ativo "after a refused repository"
[ "$(servico_pid)" = "$pid" ] || falha "the service was restarted for a refused repository"
rm "$home/VERSOES_N"

echo "== an older version published is not installed"
publica antiga maker velmorsalvex_0.9.deb
atualiza
[ "$codigo" -eq 0 ] && grep -qF "é a mais nova publicada." <<<"$saida" || falha "an older version: exit $codigo: $saida"
[ "$(versao)" = "$(dpkg-deb -f /root/velmorsalvex.deb Version)" ] || falha "an older version was installed: $(versao)"
ativo "after an older version"

echo "== a version whose dependency cannot be had is not installed, and the service goes on"
publica incompleta maker velmorsalvex_99.1.deb
atualiza
[ "$codigo" -eq 1 ] || falha "a version with a missing dependency: exit $codigo: $saida"
[ "$(versao)" = "$(dpkg-deb -f /root/velmorsalvex.deb Version)" ] || falha "a version with a missing dependency was installed"
ativo "after a version with a missing dependency"

echo "== a newer version asked for by the service, with a new dependency, is installed through APT"
novo=/tmp/novo
mkdir -p "$novo/docs"
/root/versoes-simulador --porta 0 --documentos "$novo/docs" >"$novo/portas" 2>"$novo/avisos" &
for _ in $(seq 1 50); do grep -q '^PORTA ' "$novo/portas" && break; sleep 0.2; done
porta=$(sed -n 's/^PORTA \([0-9]*\)$/\1/p' "$novo/portas")
[ -n "$porta" ] || falha "the version simulator did not start: $(cat "$novo/avisos")"
python3 -c 'import sys, urllib.request; urllib.request.urlopen(urllib.request.Request(sys.argv[1], data=sys.argv[2].encode(), headers={"Content-Type": "application/json"}))' \
  "http://127.0.0.1:$porta/controle/publica" \
  '{"grupo":18,"complemento":"SALVEX-DEB","versao":"v.99.00.000(RL)","descricao":"VelmorSalvex","nome":"velmorsalvex_99.0.deb"}'
cat >>"$registro" <<PARAMETROS

[SOFTWARE\Zarv Informatica\Velmor Salvex\Parametros]
URLServicoVersoes=http://127.0.0.1:$porta/integradoronline/services/WebServiceIntegrador?wsdl
PARAMETROS
systemctl restart "$servico"
aguarda_log "Uma nova versão foi publicada: pedido de instalação registrado em $pedido."
[ -f "$pedido" ] || falha "the service did not leave the request"
# the service at rest after a look at the version service: its peak memory
repouso=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$(servico_pid)/status")
# the version service goes: the service started again by the upgrade (the same program under
# another package version) must not ask once more
pkill -TERM -f '^/root/versoes-simulador' || true
publica nova maker velmorsalvex_99.0.deb velmorsalvex-extra_1.0.deb
pid=$(servico_pid)
atualiza
[ "$codigo" -eq 0 ] && [ "$saida" = "Versão 99.0 instalada." ] || falha "the update unit's command: exit $codigo: $saida"
[ "$(versao)" = 99.0 ] && [ "$(versao velmorsalvex-extra)" = 1.0 ] || falha "99.0 and its new dependency were not installed"
[ ! -e "$pedido" ] || falha "the update request stayed"
ativo "after the upgrade"
[ "$(servico_pid)" != "$pid" ] || falha "the upgrade did not restart the service"
atualiza
[ "$codigo" -eq 0 ] && [ "$saida" = "A versão instalada (99.0) é a mais nova publicada." ] || falha "the same version again: $saida"

echo "== a version whose configuration fails leaves the service running"
publica quebrada maker velmorsalvex_99.5.deb
atualiza
[ "$codigo" -eq 1 ] && grep -qF "O Serviço Velmor Salvex foi iniciado novamente pois a atualização automática não pôde ser concluída." <<<"$saida" ||
  falha "a failed configuration: exit $codigo: $saida"
ativo "after a failed configuration"
grep -qF "O Serviço Velmor Salvex foi iniciado novamente" /var/cache/velmorsalvex/log/Logvelmorsalvex-cli*.txt ||
  falha "the failed update is not in the update unit's log"

echo "== a 1.5 GiB answer of the version service is refused without growing the service"
cat >/tmp/resposta-enorme.py <<'PY'
import http.server, sys
class Resposta(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(1536 * 1024 * 1024))
        self.end_headers()
        bloco = b"<return>" + b"x" * (1 << 20)
        try:
            for _ in range(1536):
                self.wfile.write(bloco[: 1 << 20])
        except (BrokenPipeError, ConnectionResetError):
            pass
    def log_message(self, *args):
        pass
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Resposta).serve_forever()
PY
/usr/bin/python3 /tmp/resposta-enorme.py 8081 &
for _ in $(seq 1 50); do (exec 3<>/dev/tcp/127.0.0.1/8081) 2>/dev/null && break; sleep 0.2; done
sed -i 's|^URLServicoVersoes=.*|URLServicoVersoes=http://127.0.0.1:8081/integradoronline/services/WebServiceIntegrador?wsdl|' "$registro"
linhas=$(servico_log | grep -c "Falha ao obter informações de nova versão" || true)
systemctl restart "$servico"
for _ in $(seq 1 300); do
  [ "$(servico_log | grep -c "Falha ao obter informações de nova versão" || true)" -gt "$linhas" ] && break
  sleep 0.2
done
[ "$(servico_log | grep -c "Falha ao obter informações de nova versão" || true)" -gt "$linhas" ] ||
  falha "the service did not refuse the oversized answer: $(servico_log | tail -n 3)"
pico=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$(servico_pid)/status")
[ -n "$repouso" ] && [ -n "$pico" ] || falha "the service's peak memory could not be read"
echo "peak memory of the service: $repouso kB after an ordinary answer, $pico kB after the oversized one"
[ $((pico - repouso)) -lt $((64 * 1024)) ] || falha "the oversized answer grew the service by $(((pico - repouso) / 1024)) MB"
systemctl stop "$servico"

echo "== upgrade"
dpkg -i /root/velmorsalvex.deb

echo "== removal and purge keep the data"
dpkg -r velmorsalvex
dpkg -P velmorsalvex
[ -f "$home/Banco/VelmorBackup.FB" ] && [ -f "$registro" ] && getent passwd velmorsalvex >/dev/null ||
  falha "the purge took the database, the registry or the user"
[ ! -e /var/spool/velmorsalvex ] || falha "the purge left the request spool"

echo "== installation over the kept data"
dpkg -i /root/velmorsalvex.deb
como operador velmorsalvex-cli companies | grep -q "Padaria São João" || falha "the company registered before is gone"
systemctl stop "$servico"
echo "try-package.sh: the package installs, holds against planted links, updates through APT only from its signed source, and is removed and purged keeping its data"
COPIA
NAMESPACE
