# Writes the upload test file: 5248000 bytes, lines of "X" ending in CR LF (5125 lines of 1024).
string(REPEAT "X" 1022 linha)
string(APPEND linha "\r\n")
string(REPEAT "${linha}" 5125 conteudo)
file(WRITE "${DESTINO}.tmp" "${conteudo}")
file(RENAME "${DESTINO}.tmp" "${DESTINO}")
