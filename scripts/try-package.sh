#!/usr/bin/env bash
# try-package.sh [DEB]   (default: the package in build/, see package.sh)
# Installs the Debian package into a throwaway copy of this machine's root and checks what its
# maintainer scripts leave there: first installation, the service user and an operator reaching
# the program's database through the Firebird server, a user outside the group refused, a newer
# version published by the version service (its simulator, from the package's build folder)
# asked for by the service and installed by the root update unit's command, an upgrade,
# removal and purge keeping the data, and a new installation over the kept data.
# The copy is an overlay (writes go to memory) in its own mount, process and network namespaces,
# with its own Firebird server on its own loopback: nothing reaches the real root. Run as root.
# systemd does not run there: the unit is enabled, not started; the service is started by hand
# as its user, as the unit would start it.
set -euo pipefail
cd "$(dirname "$0")/.."

pacote="${1:-}"
if [ -z "$pacote" ]; then
  pacote=$(find build -maxdepth 1 -name 'velmorsalvex_*.deb' -printf '%T@ %p\n' 2>/dev/null | sort -n | tail -n 1 | cut -d' ' -f2-)
fi
[ -f "$pacote" ] || { echo "try-package.sh: no package (make one with scripts/package.sh)" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "try-package.sh: run as root" >&2; exit 2; }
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
exec chroot "$raiz" /bin/bash -s <<'COPIA'
set -euo pipefail
falha() { echo "try-package.sh: $*" >&2; exit 1; }
confere() { # PATH MODE OWNER:GROUP
  [ "$(stat -c '%a %U:%G' "$1")" = "$2 $3" ] || falha "$1 is $(stat -c '%a %U:%G' "$1"), not $2 $3"
}
home=/var/lib/velmorsalvex
registro=/etc/velmorsalvex/registry.ini
como() { local usuario=$1; shift; runuser -u "$usuario" -- "$@"; }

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
grep -qx "CaminhoBD=localhost:$home/Banco/VelmorBackup.FB" "$registro" || falha "the registry does not name the database through the server"
[ -L /etc/systemd/system/multi-user.target.wants/VelmorSalvexService.service ] || falha "the service is not enabled"
[ -L /etc/systemd/system/multi-user.target.wants/velmorsalvex-atualizacao.path ] || falha "the update request is not watched"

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
servico_log() { cat "$home"/log/Logvelmorsalvex-service*.txt 2>/dev/null || true; }
runuser -u velmorsalvex -- env VELMORSALVEX_HOME=$home /usr/lib/velmorsalvex/velmorsalvex-service &
servico=$!
for _ in $(seq 1 50); do servico_log | grep -q "Serviço Velmor Salvex iniciado" && break; sleep 0.2; done
sleep 2
pkill -TERM -u velmorsalvex -f '^/usr/lib/velmorsalvex/velmorsalvex-service$'
wait "$servico" || falha "the service did not end cleanly on SIGTERM"
servico_log | grep -q "Serviço Velmor Salvex encerrado." || falha "the service's log has no end"
if servico_log | grep -q "Não foi possível ler os planos"; then falha "the service cannot read the plans: $(servico_log | tail -n 3)"; fi

echo "== a newer version published: the service asks for it, the root update unit installs it"
novo=/tmp/novo
mkdir -p "$novo/docs/VelmorSalvex"
dpkg-deb -R /root/velmorsalvex.deb "$novo/raiz"
sed -i 's/^Version: .*/Version: 99.0/' "$novo/raiz/DEBIAN/control"
dpkg-deb --root-owner-group -b "$novo/raiz" "$novo/docs/VelmorSalvex/velmorsalvex_99.0.deb" >/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
  -keyout "$novo/chave.pem" -out "$novo/certificado.pem" 2>/dev/null
/root/versoes-simulador --porta 0 --porta-https 0 --https "$novo/certificado.pem" "$novo/chave.pem" \
  --documentos "$novo/docs" >"$novo/portas" 2>"$novo/avisos" &
for _ in $(seq 1 50); do grep -q PORTA_HTTPS "$novo/portas" && break; sleep 0.2; done
porta=$(sed -n 's/^PORTA \([0-9]*\)$/\1/p' "$novo/portas")
porta_https=$(sed -n 's/^PORTA_HTTPS \([0-9]*\)$/\1/p' "$novo/portas")
[ -n "$porta" ] && [ -n "$porta_https" ] || falha "the version simulator did not start: $(cat "$novo/avisos")"
python3 -c 'import sys, urllib.request; urllib.request.urlopen(urllib.request.Request(sys.argv[1], data=sys.argv[2].encode(), headers={"Content-Type": "application/json"}))' \
  "http://127.0.0.1:$porta/controle/publica" \
  '{"grupo":18,"complemento":"SALVEX","versao":"v.99.00.000(RL)","descricao":"VelmorSalvex","nome":"velmorsalvex_99.0.deb"}'
cat >>"$registro" <<PARAMETROS

[SOFTWARE\Zarv Informatica\Velmor Salvex\Parametros]
URLServicoVersoes=http://127.0.0.1:$porta/integradoronline/services/WebServiceIntegrador?wsdl
URLSiteVersoes=https://127.0.0.1:$porta_https
ArquivoCertificadosCA=$novo/certificado.pem
PARAMETROS
pedido=$home/VERSOES_N/ATUALIZAR
runuser -u velmorsalvex -- env VELMORSALVEX_HOME=$home /usr/lib/velmorsalvex/velmorsalvex-service &
servico=$!
for _ in $(seq 1 100); do [ -e "$pedido" ] && break; sleep 0.2; done
pkill -TERM -u velmorsalvex -f '^/usr/lib/velmorsalvex/velmorsalvex-service$'
wait "$servico" || falha "the service did not end cleanly on SIGTERM"
[ -e "$pedido" ] || falha "the service did not ask for the published version: $(servico_log | tail -n 3)"
# what the unit runs, as the unit runs it
unidade_atualizacao=/lib/systemd/system/velmorsalvex-atualizacao.service
comando=$(sed -n 's/^ExecStart=//p' "$unidade_atualizacao")
ambiente=$(sed -n 's/^Environment=//p' "$unidade_atualizacao")
# shellcheck disable=SC2086
saida=$(env $ambiente $comando) || falha "the update unit's command failed: $saida"
[ "$saida" = "Versão 99.0 instalada." ] || falha "the update unit's command said: $saida"
[ "$(dpkg-query -W -f='${Version}' velmorsalvex)" = 99.0 ] || falha "the published version was not installed"
[ ! -e "$pedido" ] || falha "the update request stayed"
[ -z "$(ls /var/cache/velmorsalvex/VERSOES_N)" ] || falha "the downloaded package stayed"
[ "$(env $ambiente $comando)" = "A versão instalada (99.0) é igual ou mais nova que a publicada (99.0)." ] ||
  falha "the same version was offered again"
pkill -TERM -f '^/root/versoes-simulador' || true

echo "== upgrade"
dpkg -i /root/velmorsalvex.deb

echo "== removal and purge keep the data"
dpkg -r velmorsalvex
dpkg -P velmorsalvex
[ -f "$home/Banco/VelmorBackup.FB" ] && [ -f "$registro" ] && getent passwd velmorsalvex >/dev/null ||
  falha "the purge took the database, the registry or the user"

echo "== installation over the kept data"
dpkg -i /root/velmorsalvex.deb
como operador velmorsalvex-cli companies | grep -q "Padaria São João" || falha "the company registered before is gone"
echo "try-package.sh: the package installs, upgrades, and is removed and purged keeping its data"
COPIA
NAMESPACE
