#!/usr/bin/env bash
# create-database.sh FILE [--server]
# Creates an empty local database (SQL dialect 3, default character set WIN1252). The program
# brings it to its structure afterwards (velmorsalvex-cli update-database).
# With --server the file is handed to the "firebird" user, so that the local server can open it
# as localhost:FILE for the program, its command-line twin and the companion service at once.
set -euo pipefail

arquivo="${1:-}"
if [ -z "$arquivo" ] || [ "$#" -gt 2 ] || { [ "$#" -eq 2 ] && [ "$2" != "--server" ]; }; then
  echo "usage: create-database.sh FILE [--server]" >&2
  exit 2
fi
case "$arquivo" in
  *"'"*) echo "create-database.sh: the file name cannot contain a quote: $arquivo" >&2; exit 2 ;;
esac
if [ -e "$arquivo" ]; then
  echo "create-database.sh: $arquivo already exists; nothing was changed" >&2
  exit 1
fi
pasta="$(cd "$(dirname "$arquivo")" 2>/dev/null && pwd || true)"
if [ -z "$pasta" ]; then
  mkdir -p "$(dirname "$arquivo")"
  pasta="$(cd "$(dirname "$arquivo")" && pwd)"
fi
caminho="$pasta/$(basename "$arquivo")"

printf "SET SQL DIALECT 3;\nCREATE DATABASE '%s' DEFAULT CHARACTER SET WIN1252;\n" "$caminho" | isql-fb -q

if [ "${2:-}" = "--server" ]; then
  chown firebird:firebird "$pasta" "$caminho"
  chmod 0770 "$pasta"
  chmod 0660 "$caminho"
fi
echo "$caminho"
