#pragma once

#include "store/Model.Email.h"
#include "store/Store.TabelaMemoria.h"
#include "store/Util.SessaoBkp.h"
#include "ui/Controller.Principal.h"

#include <QThreadPool>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TfrmConfiguracoes;
}

// The settings page: e-mail sending and its test, the notification addresses, the GBAK path,
// the temporary folder, the proxy, holidays, partitioned upload, the notification alerts and the
// cloud account's figures; the export and import of the settings file. Nothing is stored until
// "Salvar" has run every check; the page is left through "Salvar" or "Cancelar", each ending
// with Concluido. The cloud and e-mail checks run on worker threads with the page disabled.
class TfrmConfiguracoes : public QWidget {
    Q_OBJECT
public:
    explicit TfrmConfiguracoes(QWidget* pPai = nullptr);
    ~TfrmConfiguracoes() override;

    // Shows the "Geral" tab loaded from the stored settings. Without pCancelar the page can only
    // be left by saving (first access, failed e-mail check).
    void Abre(bool pCancelar);
    // The cloud tab's figures, when it is the tab shown.
    void MostraDadosNuvem(const TZarvCloudInfo& pInfo);
    bool MostrandoNuvem() const;

signals:
    // Saved or cancelled: back to the plan list.
    void Concluido();
    // The cloud figures of the company are wanted.
    void SolicitaAtualizacaoNuvem(int pEmpresaID);
    // A worker's result was applied (tests wait for it).
    void TrabalhoConcluido(const QString& pTrabalho);

private:
    void Carrega(const TConfiguracoesRecord& pConfiguracoes, bool pImportado);
    void MostraEmails();
    void AplicaNotificacoes();
    void AplicaProxy();
    void InformacaoAo(const char* pBotao, const QString& pTexto);

    void InsereEmail();
    void ExcluiEmail();
    void SelecionaGbak();
    void SelecionaDiretorioTmp();
    void Exporta();
    void Importa();
    void AbreNuvem();
    int EmpresaEscolhida() const;

    // Sends the test e-mail unless one passed since the last change of an e-mail or proxy field;
    // pAposSucesso goes on once it passed.
    void TestaEmail(std::function<void()> pAposSucesso);
    // The typed e-mail settings, or the warning that refuses them.
    QString RecusaEmail() const;
    void Salvar();
    // The checks of the fields that need no peer; the warning of the first that fails.
    QString RecusaCampos() const;
    // The typed proxy, when it is in use and differs from the stored one.
    std::optional<TProxyHttp> ProxyAlterado() const;
    void Grava();
    void Recusa(const QString& pAviso);
    void Ocupado(bool pOcupado);

    template <typename R>
    void EmSegundoPlano(const QString& pNome, std::function<std::optional<R>()> pTrabalho,
                        std::function<void(const std::optional<R>&)> pEntrega);

    std::unique_ptr<Ui::TfrmConfiguracoes> ui;
    TEmailList vEmails;
    TTabelaMemoria vCdsEmpresas;
    TConfiguracoesRecord vCarregadas;
    // A test e-mail passed with the fields as they are (kept between openings of the page).
    bool vEmailTestado = false;
    // Raised each time the page is opened again: work started before delivers nothing.
    quint64 vAbertura = 0;
    bool vEncerrando = false;
    QThreadPool vTarefas;
};
