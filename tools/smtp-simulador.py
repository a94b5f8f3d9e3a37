#!/usr/bin/python3
"""SMTP peer for the tests and the demo, on 127.0.0.1.

  smtp-simulador.py --pasta DIR [--porta N] [--certificado CERT --chave KEY [--exige-tls] [--implicito]]
                    [--usuario U --senha S]

--porta 0 (the default) takes a free port; "PORTA n" goes to standard output once listening.
Each message received is kept as DIR/<n>.eml with one JSON line in DIR/mensagens.jsonl:
{"arquivo", "mail_from", "rcpt_tos", "tls", "usuario"} and the message as read:
"assunto", "de", "para" (headers decoded), "html" and "charset" (the HTML part), "anexos"
({"nome", "bytes"} of each attachment). Every AUTH attempt adds a line to
DIR/autenticacoes.jsonl: {"usuario", "tls", "aceito"}.
With a certificate STARTTLS is offered; --exige-tls refuses AUTH and MAIL before it; --implicito
speaks TLS from the connection's start instead. With --usuario/--senha AUTH PLAIN or LOGIN is
required and wrong credentials get 535. Ends on SIGTERM or SIGINT.
"""
import argparse
import asyncio
import email
import email.policy
import json
import os
import signal
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def sob_tls(servidor):
    return servidor.transport is not None and servidor.transport.get_extra_info("ssl_object") is not None


class Caixa:
    def __init__(self, pasta, com_auth):
        self.pasta = pasta
        self.com_auth = com_auth
        self.total = 0

    async def handle_EHLO(self, servidor, sessao, envelope, nome, respostas):
        sessao.host_name = nome
        # without users no AUTH is offered at all
        return respostas if self.com_auth else [r for r in respostas if not r.startswith("250-AUTH")]

    def grava(self, nome, registro):
        with open(os.path.join(self.pasta, nome), "a", encoding="utf-8") as arquivo:
            arquivo.write(json.dumps(registro, ensure_ascii=False) + "\n")

    async def handle_DATA(self, servidor, sessao, envelope):
        self.total += 1
        nome = "%d.eml" % self.total
        with open(os.path.join(self.pasta, nome), "wb") as arquivo:
            arquivo.write(envelope.original_content or envelope.content)
        usuario = getattr(sessao.auth_data, "login", None)
        registro = {
            "arquivo": nome,
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": sob_tls(servidor),
            "usuario": usuario.decode("utf-8", "replace") if usuario else None,
        }
        mensagem = email.message_from_bytes(envelope.original_content or envelope.content, policy=email.policy.default)
        corpo = mensagem.get_body(("html",))
        registro.update({
            "assunto": str(mensagem.get("Subject", "")),
            "de": str(mensagem.get("From", "")),
            "para": str(mensagem.get("To", "")),
            "html": corpo.get_content() if corpo is not None else None,
            "charset": corpo.get_content_charset() if corpo is not None else None,
            "anexos": [{"nome": parte.get_filename(), "bytes": len(parte.get_payload(decode=True) or b"")}
                       for parte in mensagem.iter_attachments()],
        })
        self.grava("mensagens.jsonl", registro)
        return "250 OK"


def autenticador(caixa, usuario, senha):
    def autentica(servidor, sessao, envelope, mecanismo, dados):
        if not isinstance(dados, LoginPassword):
            return AuthResult(success=False, handled=False)
        aceito = dados.login == usuario.encode() and dados.password == senha.encode()
        caixa.grava("autenticacoes.jsonl", {"usuario": dados.login.decode("utf-8", "replace"),
                                            "tls": sob_tls(servidor), "aceito": aceito})
        return AuthResult(success=aceito, handled=False, auth_data=dados)
    return autentica


async def principal(opcoes):
    os.makedirs(opcoes.pasta, exist_ok=True)
    caixa = Caixa(opcoes.pasta, bool(opcoes.usuario))
    contexto = None
    if opcoes.certificado:
        contexto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        contexto.minimum_version = ssl.TLSVersion.TLSv1_2
        contexto.load_cert_chain(opcoes.certificado, opcoes.chave)
    autentica = autenticador(caixa, opcoes.usuario, opcoes.senha) if opcoes.usuario else None

    def sessao():
        return SMTP(caixa, hostname="simulador.local",
                    tls_context=None if opcoes.implicito else contexto,
                    require_starttls=bool(opcoes.exige_tls and not opcoes.implicito),
                    auth_required=autentica is not None,
                    auth_require_tls=bool(opcoes.exige_tls),
                    authenticator=autentica)

    laco = asyncio.get_running_loop()
    servidor = await laco.create_server(sessao, "127.0.0.1", opcoes.porta,
                                        ssl=contexto if opcoes.implicito else None)
    fim = asyncio.Event()
    for sinal in (signal.SIGTERM, signal.SIGINT):
        laco.add_signal_handler(sinal, fim.set)
    print("PORTA %d" % servidor.sockets[0].getsockname()[1], flush=True)
    await fim.wait()
    servidor.close()
    await servidor.wait_closed()


def main():
    analisador = argparse.ArgumentParser(description="SMTP peer for tests")
    analisador.add_argument("--porta", type=int, default=0)
    analisador.add_argument("--pasta", required=True)
    analisador.add_argument("--certificado")
    analisador.add_argument("--chave")
    analisador.add_argument("--exige-tls", action="store_true")
    analisador.add_argument("--implicito", action="store_true")
    analisador.add_argument("--usuario")
    analisador.add_argument("--senha", default="")
    opcoes = analisador.parse_args()
    if bool(opcoes.certificado) != bool(opcoes.chave):
        analisador.error("--certificado and --chave go together")
    if (opcoes.exige_tls or opcoes.implicito) and not opcoes.certificado:
        analisador.error("--exige-tls and --implicito need --certificado")
    asyncio.run(principal(opcoes))
    return 0


if __name__ == "__main__":
    sys.exit(main())
