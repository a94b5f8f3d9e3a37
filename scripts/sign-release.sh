#!/usr/bin/env bash
# Signs a release of the folder installations (Ed25519, detached signatures in base64).
#
#   scripts/sign-release.sh keygen DIR
#       makes DIR/release-key.pem (the private key, mode 0600: keep it with the maker, never in
#       the repository) and DIR/release-key.pub (base64 of the 32-byte public key: the value of the
#       installation setting "ChavePublicaVersoes").
#   scripts/sign-release.sh sign KEY.pem ARCHIVE.zip VERSION
#       writes beside the archive ARCHIVE.zip.sig (the archive's signature), ARCHIVE.zip.manifest
#       (its version label, the archive's name, size and SHA-256 and those of every file in it)
#       and ARCHIVE.zip.manifest.sig. Publish the four files together in the site's folder.
#
# scripts/release-key.pub is the maker's public key, the setting's default; its private half is
# kept by the maker alone. Only openssl, sha256sum and unzip are used. Names in the archive must be plain: letters,
# digits, ".", "_", "-", and "/" between folders.
set -euo pipefail

falha() {
    echo "sign-release.sh: $*" >&2
    exit 1
}

uso() {
    echo "uso: sign-release.sh keygen PASTA | sign CHAVE.pem ARQUIVO.zip VERSAO" >&2
    exit 2
}

# base64 of the detached signature of file $2 with key $1, on one line
assina() {
    openssl pkeyutl -sign -inkey "$1" -rawin -in "$2" | openssl base64 -A
    echo
}

keygen() {
    local pasta=$1
    [[ -d $pasta ]] || falha "a pasta $pasta não existe"
    local privada=$pasta/release-key.pem publica=$pasta/release-key.pub
    [[ ! -e $privada && ! -e $publica ]] || falha "já existe uma chave em $pasta"
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$privada")
    chmod 600 "$privada"
    # the raw public key is the last 32 bytes of its DER form
    openssl pkey -in "$privada" -pubout -outform DER | tail -c 32 | openssl base64 -A >"$publica"
    echo >>"$publica"
    echo "$privada"
    echo "$publica"
}

sign() {
    local chave=$1 arquivo=$2 versao=$3
    [[ -f $chave ]] || falha "a chave $chave não existe"
    [[ -f $arquivo ]] || falha "o arquivo $arquivo não existe"
    [[ $versao =~ ^[A-Za-z0-9._()-]+$ ]] || falha "rótulo de versão inválido: \"$versao\""
    local nome
    nome=$(basename -- "$arquivo")
    [[ $nome == *.zip ]] || falha "$nome não é um arquivo .zip"
    [[ $nome != *[\"\\]* && $nome != *[[:cntrl:]]* ]] || falha "nome de arquivo inválido: $nome"

    local entradas
    entradas=$(unzip -Z1 -- "$arquivo") || falha "$arquivo não é um arquivo ZIP válido"
    local repetidas
    repetidas=$(sort <<<"$entradas" | uniq -d)
    [[ -z $repetidas ]] || falha "entradas repetidas no arquivo: $repetidas"

    local -a linhas=() partes=()
    local entrada parte tamanho resumo
    while IFS= read -r entrada; do
        [[ -n $entrada && $entrada != */ ]] || continue
        [[ $entrada =~ ^[A-Za-z0-9._-]+(/[A-Za-z0-9._-]+)*$ ]] || falha "nome inválido no arquivo: \"$entrada\""
        IFS=/ read -ra partes <<<"$entrada"
        for parte in "${partes[@]}"; do
            [[ $parte != . && $parte != .. ]] || falha "nome inválido no arquivo: \"$entrada\""
        done
        tamanho=$(unzip -p -- "$arquivo" "$entrada" | wc -c)
        resumo=$(unzip -p -- "$arquivo" "$entrada" | sha256sum | cut -d' ' -f1)
        linhas+=("$(printf '    {"nome": "%s", "tamanho": %d, "sha256": "%s"}' "$entrada" "$tamanho" "$resumo")")
    done <<<"$entradas"
    ((${#linhas[@]} > 0)) || falha "$arquivo não tem arquivos"

    local manifesto=$arquivo.manifest
    temporario=$(mktemp "$manifesto.XXXXXX")
    trap 'rm -f "$temporario"' EXIT
    {
        printf '{\n  "formato": 1,\n  "versao": "%s",\n' "$versao"
        printf '  "arquivo": {"nome": "%s", "tamanho": %d, "sha256": "%s"},\n' "$nome" "$(wc -c <"$arquivo")" \
            "$(sha256sum <"$arquivo" | cut -d' ' -f1)"
        printf '  "arquivos": [\n'
        local separador=""
        for entrada in "${linhas[@]}"; do
            printf '%s%s' "$separador" "$entrada"
            separador=$',\n'
        done
        printf '\n  ]\n}\n'
    } >"$temporario"
    chmod 644 "$temporario"
    mv -f -- "$temporario" "$manifesto"
    assina "$chave" "$arquivo" >"$arquivo.sig"
    assina "$chave" "$manifesto" >"$manifesto.sig"
    echo "$arquivo.sig"
    echo "$manifesto"
    echo "$manifesto.sig"
}

case "${1:-}" in
keygen) (($# == 2)) || uso; keygen "$2" ;;
sign) (($# == 4)) || uso; sign "$2" "$3" "$4" ;;
*) uso ;;
esac
