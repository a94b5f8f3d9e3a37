#!/usr/bin/env bash
# package.sh [BUILD_DIR]
# Builds the Debian package velmorsalvex from the build folder (default build; configured and
# built when needed) and checks it: its control data, the files it carries (every one expected,
# no test, simulator or benchmark), its systemd units as systemd reads them and its
# maintainer scripts. Prints the package's path; exit code 1 on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

dir="${1:-build}"
falha() { echo "package.sh: $*" >&2; exit 1; }
unidade=VelmorSalvexService.service
unidades=("$unidade" velmorsalvex-atualizacao.path velmorsalvex-atualizacao.service)

# the files of the package, and nothing else
esperados=(
  ./usr/bin/velmorsalvex
  ./usr/bin/velmorsalvex-cli
  ./usr/lib/velmorsalvex/VelmorSalvex
  ./usr/lib/velmorsalvex/velmorsalvex-cli
  ./usr/lib/velmorsalvex/velmorsalvex-service
  ./usr/lib/velmorsalvex/create-database.sh
  "./usr/lib/systemd/system/$unidade"
  ./usr/lib/systemd/system/velmorsalvex-atualizacao.path
  ./usr/lib/systemd/system/velmorsalvex-atualizacao.service
  ./usr/share/applications/velmorsalvex.desktop
  ./usr/share/icons/hicolor/scalable/apps/velmorsalvex.svg
  ./usr/share/keyrings/velmorsalvex-archive-keyring.asc
  ./etc/apt/sources.list.d/velmorsalvex.sources
)
pastas_esperadas=(./etc/velmorsalvex/)

if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" -j"$(nproc)" --target VelmorSalvex velmorsalvex-cli velmorsalvex-service >/dev/null

dir="$(cd "$dir" && pwd)"
versao=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$dir/CPackConfig.cmake")
[ -n "$versao" ] || falha "the package version is not in $dir/CPackConfig.cmake"
pacote="$dir/velmorsalvex_${versao}_$(dpkg --print-architecture).deb"
rm -f "$pacote"
saida_cpack=$(cd "$dir" && cpack -G DEB 2>&1) || falha "cpack failed in $dir:"$'\n'"$saida_cpack"
[ -f "$pacote" ] || falha "cpack did not make $pacote:"$'\n'"$saida_cpack"

info=$(dpkg-deb --info "$pacote")
grep -qx ' Package: velmorsalvex' <<<"$info" || falha "the package is not named velmorsalvex"
depende=$(sed -n 's/^ Depends: //p' <<<"$info")
for d in firebird3.0-server firebird3.0-utils libqt6sql6-ibase adduser; do
  grep -qE "(^|, )$d( |,|$)" <<<"$depende" || falha "the package does not depend on $d (Depends: $depende)"
done

conteudo=$(dpkg-deb --contents "$pacote" | awk '{ print $6 }')
for f in "${esperados[@]}" "${pastas_esperadas[@]}"; do
  grep -qxF "$f" <<<"$conteudo" || falha "the package lacks $f"
done
# any other file (a test, a simulator, a benchmark) is a fault
while read -r f; do
  case " ${esperados[*]} " in
    *" $f "*) ;;
    *) falha "the package carries an unexpected file: $f" ;;
  esac
done < <(dpkg-deb --contents "$pacote" | awk '$1 !~ /^d/ { print $6 }')

temporario=$(mktemp -d)
trap 'rm -rf "$temporario"' EXIT
dpkg-deb --extract "$pacote" "$temporario/raiz"
dpkg-deb --control "$pacote" "$temporario/controle"
for s in postinst prerm postrm; do
  [ -x "$temporario/controle/$s" ] || falha "the package lacks the executable maintainer script $s"
  sh -n "$temporario/controle/$s" || falha "the maintainer script $s is not valid sh"
done
grep -qx /etc/apt/sources.list.d/velmorsalvex.sources "$temporario/controle/conffiles" ||
  falha "the APT source is not a configuration file of the package"
for s in velmorsalvex velmorsalvex-cli; do
  sh -n "$temporario/raiz/usr/bin/$s" || falha "the wrapper /usr/bin/$s is not valid sh"
done

# systemd reads the unit inside the extracted package, with the system's own units beside it
# (the targets it is ordered against); it checks that ExecStart names an executable file there.
# Any warning (an unknown key, a bad value) is a fault too.
for p in /lib/systemd/system /usr/lib/systemd/system; do
  if [ -d "$p" ]; then
    mkdir -p "$temporario/raiz$p"
    cp -an "$p/." "$temporario/raiz$p/"
  fi
done
for u in "${unidades[@]}"; do
  verificacao=$(systemd-analyze verify --root="$temporario/raiz" "$u" 2>&1) ||
    falha "systemd-analyze verify rejects $u: $verificacao"
  [ -z "$verificacao" ] || falha "systemd-analyze verify warns about $u: $verificacao"
done

echo "$pacote"
