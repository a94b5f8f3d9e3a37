#!/usr/bin/env bash
# try-package.sh [DEB]   (default: the package in build/, see package.sh)
# Installs the Debian package into a throwaway copy of this machine's root and checks what its
# maintainer scripts leave there: first installation, the service user and an operator reaching
# the program's database through the Firebird server, a user outside the group refused, an
# upgrade, removal and purge keeping the data, and a new installation over the kept data.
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
pasta=$(mktemp -d)
trap 'rmdir "$pasta"' EXIT

unshare --mount --net --pid --fork --mount-proc --propagation private bash -s "$pacote" "$pasta" <<'NAMESPACE'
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
