/*
 * Converts the settings record to and from text through descriptors that pair a key name with a
 * record member. Grava sends those texts to the settings table and the proxy row, while Exporta
 * and Importa exchange them with section CONFIG of a file and do not touch the database. Texto and
 * Aplica are each other's inverse and must change together. A new setting needs a descriptor and a
 * place in cGravadas, cExportadas or both, because the loops see only what those lists name.
 */
#include "store/BO.Configuracoes.h"

#include "platform/Platform.ApplicationFolder.h"
#include "platform/Platform.RegistryFile.h"
#include "runtime/Util.Excecao.h"
#include "store/DAO.Cadastros.h"
#include "store/DAO.Configuracoes.h"
#include "store/Store.Conexao.h"
#include "store/Store.Transacao.h"

#include <QDir>
#include <QFileInfo>
#include <variant>

namespace {
using R = TConfiguracoesRecord;

// One setting as a text: flags are "1"/"0" (the proxy's "S"/"N"), numbers decimal, texts as held.
struct TChave {
    const char* Nome;
    // The member's type selects the text form in Texto and Aplica, so a setting of a fourth type
    // needs a branch in both.
    std::variant<bool R::*, QString R::*, int R::*> Campo;
    // Only read for flags: true selects "S"/"N" instead of "1"/"0".
    bool SimNao = false;
    // The inclusive range Aplica accepts for a number. With both limits left at 0 an import would
    // take only 0, so a number added to cExportadas needs its own limits.
    int Minimo = 0;
    int Maximo = 0;
};

// The names are compared exactly, case included, with the keys of an export file. Renaming one
// makes files exported earlier lose that setting on import, and the settings table is updated
// under the same names.
const TChave cIniciarComWindows{"INICIARCOMWINDOWS", &R::IniciarComWindows};
const TChave cBackupDesconectados{"BACKUPUSUARIOSDESCONECTADOS", &R::BackupUsuariosDesconectados};
const TChave cExcluiAntigoEspaco{"EXCLUIBKPANTIGOESPACO", &R::ExcluiBksAntigoEspaco};
const TChave cNomeRemetente{"EMAIL_NOMEREMETENTE", &R::Email_NomeRemetente};
const TChave cEmailRemetente{"EMAIL_EMAILREMENTE", &R::Email_EmailRemetente};
const TChave cServidorSmtp{"EMAIL_SERVIDORSMTP", &R::Email_ServidorSMTP};
const TChave cUsuarioEmail{"EMAIL_USUARIO", &R::Email_Usuario};
const TChave cSenhaEmail{"EMAIL_SENHA", &R::Email_Senha};
const TChave cSsl{"EMAIL_CRIPTOGRAFIASSL", &R::Email_UsaSSL};
const TChave cTls{"EMAIL_CRIPTOGRAFIATLS", &R::Email_UsaTLS};
const TChave cPortaEmail{"EMAIL_PORTA", &R::Email_Porta};
const TChave cParalisado{"ALERTABKPPARALISADOCICLO", &R::AlertaBkpParalisadoCiclo};
const TChave cAlertaEspaco{"ALERTAESPACO", &R::AlertaEspaco};
// An import accepts 10 to 99 here; Grava writes the record's number without checking this range.
const TChave cPercentual{"PERCENTUALESPACO", &R::PercentualEspaco, false, 10, 99};
const TChave cEliminarAntigo{"ALERTAELIMINARBKPANTIGO", &R::AlertaEliminarBkpAntigo};
const TChave cUploadZarv{"ALERTAUPLOADZARV", &R::AlertaUploadZarv};
const TChave cAlertaTempo{"ALERTATEMPOUPZARV", &R::AlertaTempoUpZarv};
const TChave cTempo{"TEMPOUPZARV", &R::TempoUpZarv, false, 0, 999};
const TChave cGbak{"CAMINHOGBAK", &R::CaminhoGBAK};
const TChave cEnderecoFtp{"ENDERECOFTP", &R::EnderecoFTP};
const TChave cPortaFtp{"PORTAFTP", &R::PortaFTP};
const TChave cRecuperacao{"EMAIL_RESTAURACAO", &R::Email_Recuperacao};
const TChave cDiretorioTmp{"DIRETORIOTMP", &R::DiretorioTMP};
const TChave cUploadHttp{"UPLOADHTTP", &R::UploadHTTP};
const TChave cFeriadoNacional{"ATUALIZA_FERIADO_NACIONAL", &R::AtualizaFeriadoNacional};
const TChave cEmailSucesso{"ENVIAEMAILSUCESSO", &R::EnviaEmailSucesso};
const TChave cEmailNotificacao{"ENVIAEMAILNOTIFICACAO", &R::EnviaEmailNotificacao};
const TChave cBkpFeriado{"PERMITE_BKP_FERIADO", &R::PermiteBkpFeriado};
// The five proxy descriptors from here on are absent from cGravadas: Grava puts their values in
// the proxy row, while the export carries them under these names.
const TChave cUsaProxy{"UTILIZAPROXY", &R::UsaProxy, true};
const TChave cAutenticacaoProxy{"AUTENTICACAOPROXY", &R::AutenticacaoProxy, true};
const TChave cEnderecoProxy{"ENDERECOPROXY", &R::EnderecoProxy};
const TChave cUsuarioProxy{"USUARIOPROXY", &R::UsuarioProxy};
const TChave cSenhaProxy{"SENHAPROXY", &R::SenhaProxy};

// What the page stores in the settings table, in this order.
const TChave* const cGravadas[] = {
    &cIniciarComWindows, &cBackupDesconectados, &cExcluiAntigoEspaco, &cNomeRemetente, &cEmailRemetente,
    &cServidorSmtp, &cUsuarioEmail, &cSenhaEmail, &cSsl, &cTls, &cPortaEmail, &cParalisado, &cAlertaEspaco,
    &cPercentual, &cEliminarAntigo, &cUploadZarv, &cAlertaTempo, &cTempo, &cGbak, &cEnderecoFtp, &cPortaFtp,
    &cRecuperacao, &cDiretorioTmp, &cUploadHttp, &cFeriadoNacional, &cEmailSucesso, &cEmailNotificacao, &cBkpFeriado};

// What the export file carries, in this order.
const TChave* const cExportadas[] = {
    &cIniciarComWindows, &cBackupDesconectados, &cExcluiAntigoEspaco, &cNomeRemetente, &cEmailRemetente,
    &cServidorSmtp, &cUsuarioEmail, &cSenhaEmail, &cSsl, &cTls, &cParalisado, &cAlertaEspaco, &cPercentual,
    &cEliminarAntigo, &cUploadZarv, &cAlertaTempo, &cTempo, &cGbak, &cUsaProxy, &cAutenticacaoProxy,
    &cEnderecoProxy, &cUsuarioProxy, &cSenhaProxy};

const QString cSecao = QStringLiteral("CONFIG");

QString Texto(const R& pRegistro, const TChave& pChave)
{
    return std::visit(
        [&](auto pCampo) -> QString {
            // The member pointer picks the field out of the record; decay_t then drops const and
            // the reference so that the type can be compared with bool and int.
            const auto& valor = pRegistro.*pCampo;
            using T = std::decay_t<decltype(valor)>;
            if constexpr (std::is_same_v<T, bool>)
                return pChave.SimNao ? (valor ? QStringLiteral("S") : QStringLiteral("N"))
                                     : (valor ? QStringLiteral("1") : QStringLiteral("0"));
            else if constexpr (std::is_same_v<T, int>)
                return QString::number(valor);
            else
                return valor;
        },
        pChave.Campo);
}

// Stores the file's text into the record; raises for a number the setting does not take.
void Aplica(R& pRegistro, const TChave& pChave, const QString& pTexto)
{
    std::visit(
        [&](auto pCampo) {
            auto& valor = pRegistro.*pCampo;
            using T = std::decay_t<decltype(valor)>;
            if constexpr (std::is_same_v<T, bool>) {
                // Any text other than the exact mark reads as false without an error: "0", an
                // empty text, and also "1" for a flag that uses "S"/"N".
                valor = pTexto == (pChave.SimNao ? QLatin1String("S") : QLatin1String("1"));
            } else if constexpr (std::is_same_v<T, int>) {
                bool numero = false;
                const int lido = pTexto.trimmed().toInt(&numero);
                // Blanks around the number are ignored, and the field is assigned only after this
                // test. For PERCENTUALESPACO " 85 " gives 85, while "9", "100" and "abc" raise.
                if (!numero || lido < pChave.Minimo || lido > pChave.Maximo)
                    throw Exception(QStringLiteral("O valor \"%1\" de %2 no arquivo não é um número de %3 a %4.")
                                        .arg(pTexto, QLatin1String(pChave.Nome))
                                        .arg(pChave.Minimo)
                                        .arg(pChave.Maximo));
                valor = lido;
            } else {
                valor = pTexto;
            }
        },
        pChave.Campo);
}
} // namespace

TConfiguracoesBO::TConfiguracoesBO(TSQLConnection* pConexao) : vConexao(TConexao::Exige(pConexao)) {}

void TConfiguracoesBO::Grava(const TConfiguracoesRecord& pRegistro)
{
    // Covers both the settings and the proxy row. Confirma is the last step, so an exception in
    // between leaves neither stored.
    TTransacao transacao(vConexao);
    TConfiguracoesDAO configuracoes(&vConexao);
    for (const TChave* chave : cGravadas)
        configuracoes.Atualiza(TConfiguracoes{QLatin1String(chave->Nome), Texto(pRegistro, *chave)});
    TParaLoginDAO paralogin(&vConexao);
    // The row is read first for two reasons: its presence decides between update and insert, and
    // starting from it keeps the columns that are not assigned below.
    const std::optional<TParalogin> atual = paralogin.Retorna();
    TParalogin linha = atual.value_or(TParalogin{});
    linha.UTILIZAPROXY = Texto(pRegistro, cUsaProxy);
    linha.PROXY = pRegistro.EnderecoProxy;
    linha.PORTA = pRegistro.PortaProxy;
    linha.AUTENTICACAOPROXY = Texto(pRegistro, cAutenticacaoProxy);
    linha.USUARIOPROXY = pRegistro.UsuarioProxy;
    linha.SENHAPROXY = pRegistro.SenhaProxy;
    // The empty condition names no row, since the proxy table is treated as holding a single one.
    if (atual)
        paralogin.Atualiza(linha, TCondicao());
    else
        paralogin.Insere(linha);
    transacao.Confirma();
}

TEmailList TConfiguracoesBO::RetornaEmails()
{
    // No result from the DAO becomes an empty list, so callers need not tell the two apart.
    return TEmailList(TEmailNotificacaoDAO(&vConexao).RetornaLista().value_or(std::vector<TEmailNotificacao>{}));
}

void TConfiguracoesBO::GravaEmails(const TEmailList& pEmails)
{
    TTransacao transacao(vConexao);
    TEmailNotificacaoDAO emails(&vConexao);
    // An empty condition deletes all the addresses. An empty pEmails therefore clears the table,
    // and the transaction keeps the old addresses if a later insert fails.
    emails.Deleta(TCondicao());
    // Each address is a copy, so resetting the ID for the new row leaves the caller's list as it
    // was.
    for (TEmailNotificacao email : pEmails) {
        email.ID = -1;
        emails.Insere(email);
    }
    transacao.Confirma();
}

QString TConfiguracoesBO::ArquivoExportacao()
{
    return QDir(TApplicationFolder::Pasta()).filePath(QStringLiteral("EXPORT_VelmorSalvex.ini"));
}

void TConfiguracoesBO::Exporta(const TConfiguracoesRecord& pRegistro, const QString& pArquivo)
{
    // The lambda edits the sections in place, touching only CONFIG and, inside it, only the keys
    // in cExportadas; other sections and unknown keys remain.
    TRegistryFile(pArquivo).Altera([&](QList<TChaveRegistro>& pSecoes) {
        auto secao = std::find_if(pSecoes.begin(), pSecoes.end(),
                                  [](const TChaveRegistro& pSecao) { return pSecao.Nome == cSecao; });
        // A missing section is added at the end, and insert returns the iterator to it, so the
        // loop below works the same in both cases.
        if (secao == pSecoes.end())
            secao = pSecoes.insert(pSecoes.end(), TChaveRegistro{cSecao, {}});
        for (const TChave* chave : cExportadas) {
            const QString nome = QLatin1String(chave->Nome);
            const QString texto = Texto(pRegistro, *chave);
            // Searched again for each key because an append may move the values and invalidate
            // earlier iterators. A key already there keeps its position and only its text changes.
            auto valor = std::find_if(secao->Valores.begin(), secao->Valores.end(),
                                      [&](const QPair<QString, QString>& pValor) { return pValor.first == nome; });
            if (valor == secao->Valores.end())
                secao->Valores.append({nome, texto});
            else
                valor->second = texto;
        }
    });
}

TConfiguracoesRecord TConfiguracoesBO::Importa(const QString& pArquivo, const TConfiguracoesRecord& pAtual)
{
    const QString naoExportacao =
        QStringLiteral("O arquivo %1 não é uma exportação de configurações do Velmor Salvex: ").arg(pArquivo);
    // Tested before reading so that a missing file, or a folder given in its place, gets its own
    // message.
    if (!QFileInfo(pArquivo).isFile())
        throw Exception(naoExportacao + QStringLiteral("ele não existe."));
    const QList<TChaveRegistro> secoes = TRegistryFile(pArquivo).Le();
    const auto secao = std::find_if(secoes.cbegin(), secoes.cend(),
                                    [](const TChaveRegistro& pSecao) { return pSecao.Nome == cSecao; });
    if (secao == secoes.cend())
        throw Exception(naoExportacao + QStringLiteral("falta a seção [CONFIG]."));
    // The settings are applied to a copy: when Aplica raises halfway, the caller's record has not
    // changed. Whatever the file lacks keeps the value from pAtual.
    TConfiguracoesRecord registro = pAtual;
    bool algumaLida = false;
    // Goes through the whole section for each known key, so unknown keys are ignored and, when a
    // key is repeated, its last occurrence wins.
    for (const TChave* chave : cExportadas)
        for (const auto& [nome, texto] : secao->Valores)
            if (nome == QLatin1String(chave->Nome)) {
                Aplica(registro, *chave, texto);
                algumaLida = true;
            }
    // One known key is enough to accept the file. This refuses another program's file that merely
    // has a section with the same name.
    if (!algumaLida)
        throw Exception(naoExportacao + QStringLiteral("a seção [CONFIG] não tem nenhuma configuração conhecida."));
    return registro;
}
