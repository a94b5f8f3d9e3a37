#include "backup/Service.BackupThread.h"

#include "backup/BO.Backup.h"
#include "backup/BO.HistoricoFisico.h"
#include "backup/BO.Processos.h"
#include "backup/BO.RestauracaoFisica.h"
#include "backup/Util.CadeiaLocal.h"
#include "backup/Service.EnvioAntecipado.h"
#include "backup/Util.PingMonitoramento.h"
#include "cloud/BO.Transferencia.h"
#include "cloud/BO.ZarvCloud.h"
#include "notify/BO.EnvioEmail.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"
#include "store/BO.Atividade.h"
#include "store/DAO.Cadastros.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "store/Store.Conexao.h"
#include "store/Util.ArquivosExecucao.h"
#include "store/Util.ExecucoesInterrompidas.h"
#include "store/Util.SessaoBkp.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QString& TextoInterrupcao()
{
    static const QString texto = QStringLiteral("Backup interrompido: o programa recebeu um pedido para terminar.");
    return texto;
}

QString DataHora(const QDateTime& pData)
{
    return pData.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}
} // namespace

// The run's working state: its connection, its rules objects and which of them failed.
class TBackupThread::TExecucao {
public:
    // Which step's reason ends the run (the ending's cases, in their order).
    enum TFalha { fNenhuma, fProcessos, fEmpacotamento, fFisico, fTransferencia, fNuvem, fRotina };

    TExecucao(TBackupThread& pRotina, TSQLConnection& pConexao)
        : vRotina(pRotina), vExecucao(pRotina.vExecucaoBackup), vConexao(pConexao), vAtividade(&pConexao),
          vProcessos(&pConexao, &vAtividade), vNuvem(&pConexao), vTransferencia(&pConexao, &vNuvem, &vAtividade),
          vEmail(&pConexao), vObservador(pRotina.vObservador), vProgresso(&vObservador)
    {
        // every saved state also goes to the cloud's log; a failure there never fails the record
        vProcessos.setRegistroLogNuvem([this](const TExecucaoBackup& pExecucao) {
            try {
                vNuvem.RegistraLog(pExecucao);
            } catch (const std::exception& e) {
                Log().ErroExcecao(&vRotina, e);
            }
        });
        vNuvem.setNotificacao([this](int pEmpresaID, const QString& pTexto) { vEmail.EnvioEmailNotificacao(pEmpresaID, pTexto); });
        vNuvem.setProximaExecucao([this](int pID_Backup) {
            const bool feriado = !TSessaoBkp::get().getConfiguracoes(vConexao).PermiteBkpFeriado;
            return TBackupBO(&vConexao).RetornaDataProximoBackupID(pID_Backup, feriado);
        });
        vTransferencia.setRegistroExecucao([this](TExecucaoBackup& pExecucao) { vProcessos.RegistraExecucaoBackup(pExecucao); });
    }

    void Executa();

private:
    bool Prepara();
    // Takes the run's place as the one in progress; false when another run holds it.
    bool Ocupa();
    bool Produz();
    // A physical plan's source left in backup mode by a copy that did not end is put right before
    // anything else; false when it stays so.
    bool EncerraModoBackup();
    // The level of a physical run and the chain under it, from the plan's local chain or fetched
    // again from the cloud; a chain that cannot be had makes the run a level 0, said as a change
    // of level is. False when the level cannot be told.
    bool EscolheNivel(TProcessosBO::TNivelFisico& pNivel, QList<TNivelCadeia>& pCadeia, TCadeiaLocal& pCadeiaLocal);
    // A change of the level the run makes: in the log and among the plan's activities.
    void AvisaNivel(const QString& pTexto);
    bool Transfere();
    // Records the outcome (releasing the mark), removes what it must and mails it; never raises.
    void Encerra();
    // The final record, on a new connection when the run's own cannot write it.
    // The outcome's mail; a failure to send it is logged and kept among the plan's activities.
    void EnviaEmails();
    // An exception out of a step: the run's message and the ending's case.
    void FalhaInesperada(const QString& pMotivo);
    // Removes every file of a failed run.
    void LimpaArquivos();

    void Mostra(const QString& pTexto, bool pOcupado = true);
    // A step's verdict: true when it failed, with the run's sentence and the reason as the message.
    bool Falhou(bool pOk, const QString& pFrase, TFalha pFalha);
    // A step of the local half: a stop request ends the run after it (a step cut short by it
    // fails with it), or the step failed.
    bool Passo(bool pOk, const QString& pFrase, TFalha pFalha) { return !Interrompido() && !Falhou(pOk, pFrase, pFalha); }
    bool Interrompido();
    void RegistraErro(const QString& pTexto);
    QString Motivo() const;

    TBackupThread& vRotina;
    TExecucaoBackup& vExecucao;
    TSQLConnection& vConexao;
    TAtividadeBO vAtividade;
    TProcessosBO vProcessos;
    TZarvCloudBO vNuvem;
    TTransferenciaBO vTransferencia;
    TEnvioEmailBO vEmail;
    // what the run's threads report goes out one at a time
    TObservadorSerializado vObservador;
    TProgressoExecucao vProgresso;
    std::optional<TPlanoBackup> vPlano;
    std::optional<TEmpresa> vEmpresa;
    QString vIdentificadorUnicoNome;
    TFalha vFalha = fNenhuma;
    QString vErroEmpacotamento;
    QString vErroFisico;
    bool vOcupou = false;
    std::unique_ptr<TEnvioAntecipado> vEnvioAntecipado;
};

TBackupThread::TBackupThread(TExecucaoBackup pExecucao, IObservadorExecucao* pObservador)
    : vExecucaoBackup(std::move(pExecucao)), vObservador(pObservador)
{
}

TBackupThread::~TBackupThread()
{
    Aguarda();
}

TExecucaoBackup TBackupThread::NovaExecucao(int pID_Backup, TTipoExecucaoBackup pTipo)
{
    TExecucaoBackup execucao;
    execucao.ID_Backup = pID_Backup;
    const QDateTime agora = TRelogio::Agora();
    // to the second: the backup identifier carries it
    execucao.Inicio = QDateTime(agora.date(), QTime(agora.time().hour(), agora.time().minute(), agora.time().second()));
    execucao.Backup_Manual = pTipo == ebManual;
    return execucao;
}

std::optional<TExecucaoBackup> TBackupThread::ExecucaoParaTransferir(TSQLConnection& pConexao, int pID_Backup,
                                                                     int pID_Execucao, QString& pErro)
{
    auto execucao = TExecucaoBackupDAO(&pConexao).Retorna({QStringLiteral(" ID = ? AND ID_BACKUP = ?"), {pID_Execucao, pID_Backup}});
    if (!execucao) {
        pErro = QStringLiteral("A execução %1 não é do plano %2.").arg(pID_Execucao).arg(pID_Backup);
        return std::nullopt;
    }
    if (execucao->Status != seTransferencia || execucao->Status_Transf != stErro) {
        pErro = QStringLiteral("A execução %1 não terminou numa falha de transferência: não há arquivo a transferir novamente.")
                    .arg(pID_Execucao);
        return std::nullopt;
    }
    const QString arquivo = TSessaoBkp::get().DiretorioTMP(pConexao) + execucao->NomeArquivo;
    if (!TFilesUtil::NomeSimples(execucao->NomeArquivo) || !QFileInfo(arquivo).isFile()) {
        pErro = QStringLiteral("O arquivo da execução %1 não está mais na pasta de trabalho: ").arg(pID_Execucao) + arquivo;
        return std::nullopt;
    }
    return execucao;
}

void TBackupThread::Execute()
{
    // SIGTERM and SIGINT now stop the run at its next step instead of ending the process
    TEscopoInterrupcao escopo;
    vErro = true;
    vTransferirNovamente = false;
    vRecusada = false;
    vMensagem = QStringLiteral("Iniciando processo.");
    Log().Info(this, vMensagem);
    if (vObservador)
        vObservador->Mensagem(vMensagem, true);
    try {
        auto conexao = TConexao::get().CreateConnection();
        TExecucao(*this, TConexao::Exige(conexao.get())).Executa();
    } catch (const std::exception& e) {
        vMensagem = QStringLiteral("Não foi possível realizar o backup. ") + MensagemExcecao(e);
        Log().Erro(this, vMensagem);
    }
    if (vObservador)
        vObservador->Final(!vErro, vMensagem, vTransferirNovamente);
}

void TBackupThread::TExecucao::Executa()
{
    // from here until the ending is over, this process's records in progress may be this run's
    const TRotinaEmCurso emCurso;
    if (!Prepara()) {
        // no plan, or a plan whose company is gone: the failure is on record all the same
        Encerra();
    } else if (Ocupa()) {
        // the mark is taken: whatever way the steps leave, the ending below records the outcome
        // and releases it; an outside monitor hears of the start and of the outcome on record
        TPingMonitoramento::Envia(vPlano->UniqueID, TPingMonitoramento::peInicio);
        try {
            // what earlier runs of the plan sent and could not remove from the cloud goes now,
            // while no other run may be sending (this run's own execution sends again over it)
            vTransferencia.ExcluiEnviosNaoRegistrados(vPlano->ID, vExecucao.ID);
            if (vRotina.vApenasTransferir || Produz())
                Transfere();
        } catch (const std::exception& e) {
            FalhaInesperada(MensagemExcecao(e));
        } catch (...) {
            FalhaInesperada(QStringLiteral("Erro desconhecido."));
        }
        Encerra();
        TPingMonitoramento::Envia(vPlano->UniqueID, vRotina.vErro ? TPingMonitoramento::peFalha : TPingMonitoramento::peSucesso);
    }
    TSessaoBkp::get().SincronizaDadosSessaoCompartilhada(&vConexao);
}

void TBackupThread::TExecucao::FalhaInesperada(const QString& pMotivo)
{
    vRotina.vErro = true;
    vFalha = fRotina;
    // a failure after the upload began leaves the file for another try of the transfer
    vRotina.vMensagem = vExecucao.Status == seTransferencia
        ? QStringLiteral("Ocorreu uma falha ao realizar upload para Zarv Cloud. ") + pMotivo
        : QStringLiteral("Não foi possível realizar o backup. ") + pMotivo;
    Log().Erro(&vRotina, vRotina.vMensagem);
}

void TBackupThread::TExecucao::Mostra(const QString& pTexto, bool pOcupado)
{
    vRotina.vMensagem = pTexto;
    vObservador.Mensagem(pTexto, pOcupado);
}

bool TBackupThread::TExecucao::Interrompido()
{
    if (!TInterrupcao::Solicitada())
        return false;
    vRotina.vMensagem = TextoInterrupcao();
    vFalha = fRotina;
    return true;
}

bool TBackupThread::TExecucao::Falhou(bool pOk, const QString& pFrase, TFalha pFalha)
{
    if (pOk)
        return false;
    vFalha = pFalha;
    vRotina.vMensagem = pFrase + Motivo();
    Log().Erro(&vRotina, vRotina.vMensagem);
    return true;
}

QString TBackupThread::TExecucao::Motivo() const
{
    switch (vFalha) {
    case fProcessos: return vProcessos.UltimoErro();
    case fEmpacotamento: return vErroEmpacotamento;
    case fFisico: return vErroFisico;
    case fTransferencia: return vTransferencia.UltimoErro();
    case fNuvem: return vNuvem.UltimoErro();
    case fRotina:
    case fNenhuma: break;
    }
    return QString();
}

void TBackupThread::TExecucao::RegistraErro(const QString& pTexto)
{
    try {
        vAtividade.RegistraAtividade(vExecucao.ID_Backup, seBackup, taErro, pTexto);
    } catch (const std::exception& e) {
        Log().ErroExcecao(&vRotina, e);
    }
}

bool TBackupThread::TExecucao::Prepara()
{
    try {
        vPlano = TPlanoBackupDAO(&vConexao).Retorna({QStringLiteral(" ID = ?"), {vExecucao.ID_Backup}});
    } catch (const std::exception& e) {
        Log().ErroExcecao(&vRotina, e);
    }
    if (!vPlano) {
        vRotina.vMensagem = QStringLiteral("Não foi possível carregar os dados do backup. Tente novamente.");
        Log().Erro(&vRotina, vRotina.vMensagem);
        return false;
    }
    vEmpresa = TEmpresaDAO(&vConexao).Retorna({QStringLiteral(" ID = ?"), {vPlano->EmpresaID}});
    if (!vEmpresa) {
        vRotina.vMensagem = QStringLiteral("Empresa não pôde ser identificada. Tente novamente.");
        Log().Erro(&vRotina, vRotina.vMensagem);
        return false;
    }
    return true;
}

bool TBackupThread::TExecucao::Ocupa()
{
    // a mark this process still holds for a run of its own that has ended goes first
    TExecucoesInterrompidas::Encerra(vConexao, true);
    TExecucaoBackupDAO execucoes(&vConexao);
    if (vRotina.vApenasTransferir) {
        // the same execution and file: straight to the transfer
        vIdentificadorUnicoNome = TArquivosExecucao::Identificador(vExecucao.NomeArquivo);
        vExecucao.Status = seTransferencia;
        vExecucao.Status_Transf = stEmTransferencia;
        vExecucao.Observacao.clear();
        vOcupou = execucoes.AtualizaEmExecucao(vExecucao);
    } else {
        // a second already taken by an execution of the plan would give this run the same file names
        while (execucoes.RetornaValor(QStringLiteral("COUNT(*) AS QTD"),
                                      {QStringLiteral(" ID_BACKUP = ? AND DATA_INICIO = ?"), {vPlano->ID, vExecucao.Inicio}})
                   .AsInteger()
               > 0)
            vExecucao.Inicio = vExecucao.Inicio.addSecs(1);
        if (const auto destino = TDestinoDAO(&vConexao).Retorna(CondicaoDestinoNuvem()))
            vExecucao.ID_Destino = destino->ID;
        vExecucao.Status = seAdicionado;
        // recorded before the first step as the one run in progress: of two runs started at once,
        // exactly one gets here, and a run refused by the cloud is still on record
        vOcupou = execucoes.InsereEmExecucao(vExecucao);
    }
    if (!vOcupou) {
        vRotina.vRecusada = true;
        vRotina.vMensagem = execucoes.MotivoRecusa();
        Log().Alerta(&vRotina, vRotina.vMensagem);
    }
    return vOcupou;
}

bool TBackupThread::TExecucao::Produz()
{
    const bool fisico = vPlano->TipoCopia == tcFisica;
    if (fisico && !Passo(EncerraModoBackup(), QStringLiteral("Não foi possível realizar o backup. "), fFisico))
        return false;
    if (!Passo(vNuvem.VerificaDispZarvCloud(vEmpresa->ID), QStringLiteral("Não foi possível realizar o backup. "), fNuvem))
        return false;
    TSessaoBkp::get().SincronizaDadosSessaoCompartilhada(&vConexao);
    vIdentificadorUnicoNome = QStringLiteral("%1_%2_%3").arg(vEmpresa->CodigoZarv).arg(
        vPlano->UniqueID, vExecucao.Inicio.toString(QStringLiteral("ddMMyyyyHHmmss")));
    Log().Info(&vRotina, QStringLiteral("Limpando a pasta TMP"));
    vProcessos.LimpaArquivosAntigosPastaTMP();
    Log().Info(&vRotina, QStringLiteral("Inicio Backup: ") + vPlano->Descricao);
    vExecucao.Status = seBackup;
    vExecucao.NomeBackup = QStringLiteral("BACKUP_") + vIdentificadorUnicoNome + QStringLiteral(".FBK");

    const TCallBackSaida_ExecComando saida = [this](const QString& pTexto) {
        vObservador.Saida(pTexto);
    };
    if (vPlano->VerificaDados && !vProcessos.VerificaUsuariosConectadosBancoOrigem(&*vPlano, nullptr)) {
        Mostra(QStringLiteral("Verificando Dados - Aguarde"));
        const QString frase = QStringLiteral("Ocorreu uma falha ao realizar a verificação do banco de dados. ");
        if (!Passo(vProcessos.RealizaVerificacao(vExecucao, saida), frase, fProcessos)) {
            RegistraErro(vRotina.vMensagem);
            return false;
        }
    }
    TProcessosBO::TNivelFisico nivel;
    QList<TNivelCadeia> cadeia;
    std::optional<TCadeiaLocal> cadeiaLocal;
    if (fisico) {
        cadeiaLocal.emplace(TSessaoBkp::get().DiretorioTMP(vConexao), vPlano->ID);
        if (!Passo(EscolheNivel(nivel, cadeia, *cadeiaLocal), QStringLiteral("Não foi possível realizar o backup físico. "), fFisico)) {
            RegistraErro(vRotina.vMensagem);
            return false;
        }
    }
    Mostra(fisico ? QStringLiteral("Processando backup físico (NBACKUP) de nível %1 - Aguarde").arg(nivel.Nivel)
                  : QStringLiteral("Processando backup GBAK - Aguarde"));
    Log().Info(&vRotina, vRotina.vMensagem);
    vProcessos.RegistraExecucaoBackup(vExecucao);
    TDestinosCopia destinos;
    destinos.Arquivo = TArquivosExecucao::NomePacote(vIdentificadorUnicoNome, fisico ? nivel.Nivel : -1, vPlano->Criptografar);
    destinos.ProvaRestauracao = vPlano->RealizaRestore;
    if (vPlano->Criptografar) {
        try {
            destinos.Cifra = TPacoteFluxo::CifraDaInstalacao(TCriptografia::get().decriptaString(vPlano->SenhaCriptografia));
            destinos.SenhaCriptografia = vPlano->SenhaCriptografia;
        } catch (const std::exception& e) {
            vErroEmpacotamento = QStringLiteral("Falha no processo de criptografia: ") + MensagemExcecao(e);
            RegistraErro(vErroEmpacotamento);
            Falhou(false, QStringLiteral("Ocorreu uma falha ao realizar a criptografia do backup. "), fEmpacotamento);
            return false;
        }
    }
    if (destinos.ProvaRestauracao) {
        Log().Info(&vRotina, QStringLiteral("Realizando restore temporário: ") + vPlano->Descricao);
        // the upload need not wait for the end of the proof: it starts once the file is complete
        vEnvioAntecipado = std::make_unique<TEnvioAntecipado>(
            vExecucao, vRotina.Parada(), [this](qint64 pBytes) { vProgresso.BytesEnviados(pBytes); },
            [this](int pParte, int pTotal) { vProgresso.Partes(pParte, pTotal); });
        // the file is whole: the proof restore goes on, the upload starts beside it
        destinos.AoEmpacotar = [this, arquivo = destinos.Arquivo](qint64 pTamanho) {
            Mostra(QStringLiteral("Realizando restore temporário - Aguarde"));
            vProgresso.DefineTamanhoKB(pTamanho / 1024.0);
            vProgresso.Reinicia();
            vEnvioAntecipado->Inicia(arquivo, pTamanho);
        };
    }
    // gbak has handed over the whole copy: what is left of the stream is its packing
    destinos.AoCopiar = [this] { Mostra(QStringLiteral("Compactando arquivo")); };
    const bool copiado = fisico ? vProcessos.RealizaBackupFisico(vExecucao, saida, destinos, nivel.Nivel, cadeia, *cadeiaLocal)
                                : vProcessos.RealizaBackup(vExecucao, saida, destinos);
    if (vEnvioAntecipado) {
        // the proof is over: the upload begun beside it is what the run waits for now
        if (copiado && vEnvioAntecipado->Iniciado())
            Mostra(QStringLiteral("Realizando Upload para a Zarv Cloud"), false);
        vEnvioAntecipado->Aguarda();
        // a backup that failed its proof does not stay in the cloud: what the upload sent goes at the ending
        if (!copiado && vEnvioAntecipado->Iniciado()) {
            vExecucao.NomeArquivo = vEnvioAntecipado->Execucao().NomeArquivo;
            vExecucao.Upload_Parcial_Total = vEnvioAntecipado->Execucao().Upload_Parcial_Total;
            vExecucao.Limpeza_Nuvem = true;
        }
    }
    // the copy, its packing and its proof restore are one stream: the sentence names the part that failed
    QString frase = QStringLiteral("Ocorreu uma falha ao realizar o backup do banco de dados. ");
    if (!copiado && vProcessos.EtapaQueFalhou() == TProcessosBO::ecEmpacotamento)
        frase = QStringLiteral("Ocorreu uma falha ao realizar a compactação do backup. ");
    else if (!copiado && vProcessos.EtapaQueFalhou() == TProcessosBO::ecRestauracao)
        frase = QStringLiteral("Ocorreu uma falha ao realizar o restore temporário do banco de dados. ");
    if (!Passo(copiado, frase, fProcessos)) {
        if (vProcessos.EtapaQueFalhou() == TProcessosBO::ecCopia)
            RegistraErro(vRotina.vMensagem);
        return false;
    }
    vExecucao.Status = seCompactacao;
    vProcessos.RegistraExecucaoBackup(vExecucao);
    return true;
}

bool TBackupThread::TExecucao::EncerraModoBackup()
{
    try {
        const auto conexao = THistoricoFisico::ConectaOrigem(*vPlano);
        if (THistoricoFisico(*conexao).EncerraModoBackup())
            Log().Info(&vRotina, QStringLiteral("O banco de origem do plano %1 saiu do modo de backup antes da execução.").arg(vPlano->Descricao));
        return true;
    } catch (const std::exception& e) {
        vErroFisico = QStringLiteral("Não foi possível tirar o banco de origem do modo de backup: ") + MensagemExcecao(e);
        return false;
    }
}

void TBackupThread::TExecucao::AvisaNivel(const QString& pTexto)
{
    Log().Alerta(&vRotina, pTexto);
    try {
        vAtividade.RegistraAtividade(vPlano->ID, seBackup, taInicio, pTexto);
    } catch (const std::exception& e) {
        Log().ErroExcecao(&vRotina, e);
    }
}

bool TBackupThread::TExecucao::EscolheNivel(TProcessosBO::TNivelFisico& pNivel, QList<TNivelCadeia>& pCadeia,
                                            TCadeiaLocal& pCadeiaLocal)
{
    try {
        pNivel = vProcessos.NivelFisico(*vPlano, vRotina.vNivel, vExecucao.Inicio);
    } catch (const std::exception& e) {
        vErroFisico = MensagemExcecao(e);
        return false;
    }
    if (!pNivel.Motivo.isEmpty())
        AvisaNivel(pNivel.Motivo);
    // the levels below come from the plan's local chain; one the folder lost is fetched again
    QStringList guids;
    for (const TExecucaoBackup& registro : pNivel.Cadeia) {
        guids << registro.Guid_Fisico;
        if (pCadeiaLocal.TemNivel(registro.Nivel, registro.Guid_Fisico))
            continue;
        Log().Info(&vRotina, QStringLiteral("O nível %1 da cadeia (%2) não está na pasta de trabalho: baixando %3 da Zarv Cloud.")
                                 .arg(registro.Nivel)
                                 .arg(registro.Guid_Fisico, registro.NomeArquivo));
        Mostra(QStringLiteral("Baixando o nível %1 da cadeia da Zarv Cloud - Aguarde").arg(registro.Nivel));
        vProgresso.Reinicia();
        const auto tamanho = static_cast<qint64>(registro.Tamanho_Arquivo);
        QString erro;
        vTransferencia.setUltimoErro(QString());
        const bool recuperado = pCadeiaLocal.Recupera(
            [&](const TSaidaFluxo& pSaida) {
                return vTransferencia.BaixaPara(vPlano->ID, registro.NomeArquivo, tamanho, [this](int pPercentual) { vProgresso.Download(pPercentual); },
                                                registro.MD5, pSaida);
            },
            registro.NomeArquivo, tamanho * 1024, TLeituraBackup::Senha(registro.NomeArquivo, registro.Senha_Criptografia),
            registro.Guid_Fisico, erro);
        if (!recuperado) {
            const QString motivo = TFuncoes::JuntaTextos({erro, vTransferencia.UltimoErro()});
            AvisaNivel(QStringLiteral("O backup de nível %1 da cadeia (%2) não está na pasta de trabalho e não pôde ser baixado da Zarv "
                                      "Cloud (%3): será feito o nível 0.")
                           .arg(registro.Nivel)
                           .arg(registro.NomeArquivo, motivo));
            pNivel = {0, motivo, {}};
            pCadeia.clear();
            return true;
        }
    }
    pCadeia = pCadeiaLocal.Niveis(guids).value_or(QList<TNivelCadeia>{});
    return true;
}

bool TBackupThread::TExecucao::Transfere()
{
    vProgresso.DefineTamanhoKB(vExecucao.Tamanho_Arquivo);
    vExecucao.Status = seTransferencia;
    vExecucao.Status_Transf = stEmTransferencia;
    // from now until the backup is registered the cloud may hold files of this execution that no
    // backup names: its record says so, whatever way the run ends
    const bool deixados = vExecucao.Limpeza_Nuvem;
    vExecucao.Limpeza_Nuvem = true;
    vProcessos.RegistraExecucaoBackup(vExecucao);
    // after a proof restore the text is up already, with the bar of the upload made beside it
    if (!vEnvioAntecipado || !vEnvioAntecipado->Iniciado())
        Mostra(QStringLiteral("Realizando Upload para a Zarv Cloud"), false);
    const auto bytes = [this](qint64 pBytes) { vProgresso.BytesEnviados(pBytes); };
    const bool enviado = vEnvioAntecipado && vEnvioAntecipado->Iniciado() && !vEnvioAntecipado->FaltouEspaco();
    // the bar of an upload made beside the proof stays where that upload left it
    if (!enviado)
        vProgresso.Reinicia();
    if (enviado) {
        // sent beside the proof restore; only a lack of room, which the upload may free now that
        // the backup is proved, has it made again
        Log().Info(&vRotina, QStringLiteral("Arquivo enviado durante o restore temporário."));
        vExecucao.Upload_Parcial_Part = vEnvioAntecipado->Execucao().Upload_Parcial_Part;
        vExecucao.Upload_Parcial_Total = vEnvioAntecipado->Execucao().Upload_Parcial_Total;
        vTransferencia.setUltimoErro(vEnvioAntecipado->Erro());
    } else if (TTransferenciaBO::EnviaEmPartes(vExecucao, TSessaoBkp::get().getConfiguracoes(vConexao).UploadHTTP))
        vTransferencia.TransfereArquivoHTTPPartial(vPlano->ID, vExecucao,
                                                   [this](int pParte, int pTotal) { vProgresso.Partes(pParte, pTotal); }, bytes);
    else
        vTransferencia.TransfereArquivoHTTP(vPlano->ID, vExecucao, bytes);
    Log().Info(&vRotina, QStringLiteral("Transferencia completa. Validando arquivo enviado."));
    const QString frase = QStringLiteral("Ocorreu uma falha ao realizar upload para Zarv Cloud. ");
    // once uploaded, the file is confirmed and registered even when a stop was asked meanwhile
    // (served at the next step): a stop during the upload fails the upload itself, and the file
    // stays for another try
    if (Falhou(vTransferencia.UltimoErro().isEmpty(), frase, fTransferencia))
        return false;
    {
        const TEscopoIninterrupto ininterrupto;
        if (Falhou(vNuvem.ConfirmaBackup(vExecucao, QString()), frase, fNuvem) || Falhou(vNuvem.RegistraBackup(vExecucao), frase, fNuvem))
            return false;
    }
    // registered: only what an earlier try of this execution could not remove may be left
    vExecucao.Limpeza_Nuvem = deixados;
    // a physical level is now one the plan's chain stands on
    if (vPlano->TipoCopia == tcFisica) {
        try {
            if (!TCadeiaLocal(TSessaoBkp::get().DiretorioTMP(vConexao), vPlano->ID).Promove(vIdentificadorUnicoNome))
                Log().Alerta(&vRotina, QStringLiteral("O nível %1 não está na pasta de trabalho: a próxima execução o baixa da Zarv Cloud, se precisar.")
                                           .arg(vExecucao.Nivel));
        } catch (const std::exception& e) {
            Log().Alerta(&vRotina, MensagemExcecao(e) + QStringLiteral(" A próxima execução baixa da Zarv Cloud o que faltar."));
        }
    }
    // the new backup is safe in the cloud: only now may the plan's oldest ones go; a failure
    // there leaves them for the next run and never undoes this one
    QString retencao;
    try {
        if (!vNuvem.ControlaNumeroBkpsServidor(vExecucao))
            retencao = vNuvem.UltimoErro();
    } catch (const std::exception& e) {
        retencao = MensagemExcecao(e);
    }
    if (!retencao.isEmpty())
        Log().Alerta(&vRotina, QStringLiteral("Os backups antigos do plano não foram excluídos da Zarv Cloud: ") + retencao);
    vRotina.vMensagem = QStringLiteral("Backup finalizado com sucesso.");
    Log().Info(&vRotina, vRotina.vMensagem);
    vRotina.vErro = false;
    vProcessos.LimpaArquivosExecucaoBackupPastaTMP(vExecucao);
    return true;
}

void TBackupThread::TExecucao::Encerra()
{
    vExecucao.Conclusao = TRelogio::Agora();
    const QString descricao = vPlano ? vPlano->Descricao : QString();
    if (!vPlano) {
        vExecucao.Status = seErro;
        vExecucao.Status_Transf = stErro;
        vExecucao.Observacao = vRotina.vMensagem;
    } else if (vFalha == fProcessos || vFalha == fEmpacotamento || vFalha == fFisico) {
        Log().Erro(&vRotina, QStringLiteral("Erro Backup: ") + descricao + QStringLiteral(" - ") + Motivo());
        vExecucao.Status = seErro;
        vExecucao.Status_Transf = stNull;
        vExecucao.Observacao = Motivo();
    } else if (vFalha == fTransferencia || (vFalha == fRotina && vExecucao.Status == seTransferencia)) {
        const QString motivo = vFalha == fTransferencia ? Motivo() : vRotina.vMensagem;
        Log().Erro(&vRotina, QStringLiteral("Erro Transferência: ") + descricao + QStringLiteral(" - ") + motivo);
        vExecucao.Status = seTransferencia;
        vExecucao.Status_Transf = stErro;
        vExecucao.Observacao = motivo;
    } else if (vFalha == fNuvem) {
        Log().Erro(&vRotina, QStringLiteral("Erro ZarvCloud: ") + descricao + QStringLiteral(" - ") + Motivo());
        vExecucao.Status_Transf = stErro;
        vExecucao.Observacao = vRotina.vMensagem;
        // refused before its first step, the run is over, not waiting
        if (vExecucao.Status != seTransferencia)
            vExecucao.Status = seErro;
    } else if (vRotina.vErro && !vRotina.vMensagem.isEmpty()) {
        Log().Erro(&vRotina, vRotina.vMensagem);
        vExecucao.Status = seErro;
        vExecucao.Status_Transf = stErro;
        vExecucao.Observacao = vRotina.vMensagem;
    } else {
        Log().Info(&vRotina, QStringLiteral("Data Inicio: ") + DataHora(vExecucao.Inicio) + QStringLiteral(" | Data conclusão: ")
                                 + DataHora(vExecucao.Conclusao));
        vExecucao.Status = seConcluido;
        vExecucao.Status_Transf = stConcluido;
    }
    // a record that says "send again" keeps the packed file for the transfer-only run; any other
    // failed run leaves no file
    vRotina.vTransferirNovamente = vRotina.vErro && vExecucao.Status == seTransferencia && vExecucao.Status_Transf == stErro;
    // the outcome is on record, and the mark released, before anything that waits on a peer
    vProcessos.RegistraFinal(vExecucao);
    if (vRotina.vErro && !vRotina.vTransferirNovamente)
        LimpaArquivos();
    EnviaEmails();
    // what the upload left in the cloud unregistered goes; when it cannot, the record keeps the
    // mark for the next run and the outcome stays as recorded
    if (vExecucao.Limpeza_Nuvem && !TInterrupcao::Solicitada())
        vTransferencia.ExcluiEnvioNaoRegistrado(vExecucao.ID);
}

void TBackupThread::TExecucao::EnviaEmails()
{
    QString erro;
    try {
        // an object of its own: its error is this mail's alone
        TEnvioEmailBO email(&vConexao);
        const bool sucesso = vExecucao.Status == seConcluido && vExecucao.Status_Transf == stConcluido;
        if (sucesso)
            email.EnvioEmailSucessoBackup(vExecucao);
        else
            email.EnvioEmailFalhaBackup(vExecucao);
        erro = email.UltimoErro();
        if (!erro.isEmpty() && !sucesso) {
            vRotina.vMensagem = vExecucao.Observacao + QStringLiteral(". O Email não foi enviado: ") + erro;
            Log().Erro(&vRotina, vRotina.vMensagem);
        }
    } catch (const std::exception& e) {
        erro = MensagemExcecao(e);
        Log().Erro(&vRotina, erro);
    }
    // the operator sees it among the plan's activities
    if (!erro.isEmpty() && vPlano) {
        try {
            vAtividade.RegistraAtividade(vPlano->ID, vExecucao.Status, taErro, QStringLiteral("O Email não foi enviado: ") + erro);
        } catch (const std::exception& e) {
            Log().ErroExcecao(&vRotina, e);
        }
    }
}

void TBackupThread::TExecucao::LimpaArquivos()
{
    if (vIdentificadorUnicoNome.isEmpty())
        return;
    TExecucaoBackup arquivos;
    arquivos.NomeArquivo = vIdentificadorUnicoNome + QStringLiteral(".zip");
    vProcessos.LimpaArquivosExecucaoBackupPastaTMP(arquivos);
    if (vPlano && vPlano->TipoCopia == tcFisica) {
        try {
            TCadeiaLocal(TSessaoBkp::get().DiretorioTMP(vConexao), vPlano->ID).Descarta(vIdentificadorUnicoNome);
        } catch (const std::exception& e) {
            Log().ErroExcecao(&vRotina, e);
        }
    }
}
