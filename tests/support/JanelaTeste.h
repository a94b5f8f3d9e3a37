#pragma once

#include "NuvemTeste.h"
#include "TestSupport.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.SenhaUsuario.h"
#include "store/BO.Usuario.h"
#include "ui/Controller.Principal.h"
#include "ui/UI.AmbientePrincipal.h"

#include <QFile>
#include <QSettings>
#include <atomic>
#include <functional>

// The machine as the window sees it: the service's state and the answer to a start are the
// test's; the end of the program and restarts are recorded.
class TAmbienteTeste : public TAmbientePrincipal {
public:
    TStatusServico VerificaServico() override { return Status; }
    bool IniciarServico() override
    {
        ++Inicios;
        if (AceitaInicio)
            Status = ssEmExecucao;
        return AceitaInicio;
    }
    void Reinicia(const QString& pArgumento) override { Reinicios << pArgumento; }
    void Encerra(int pCodigo) override { Encerramentos << pCodigo; }
    // The test's process goes on: it may end the abandoned work itself (AoAbandonar).
    void AbandonaTrabalhos(int pCodigo) override
    {
        Abandonos << pCodigo;
        if (AoAbandonar)
            AoAbandonar();
    }

    std::atomic<TStatusServico> Status = ssEmExecucao;
    std::atomic<bool> AceitaInicio = true;
    std::atomic<int> Inicios = 0;
    QStringList Reinicios;
    QList<int> Encerramentos;
    QList<int> Abandonos;
    std::function<void()> AoAbandonar;
};

// A program database and cloud for the main window: the internet probe and the version history
// answer from the cloud simulator, and the settings file is that of a program used before.
class TJanelaTeste : public TNuvemTeste {
protected:
    void SetUp() override
    {
        TNuvemTeste::SetUp();
        vSondaAnterior = TFuncoes::get().UrlTesteInternet();
        // the internet probe and the version history answer from the simulator
        TFuncoes::get().setUrlTesteInternet(vSimulador.Url() + "/api/upload/verifica_conexao");
        Ajusta("URLHISTORICOVERSAO", vSimulador.Url() + "/api/upload/verifica_conexao");
        QSettings ini(TPrincipalController::ArquivoIni(), QSettings::IniFormat);
        ini.setValue("SISTEMA/PRIMEIROACESSO", "N");
        ini.setValue("SISTEMA/VERIFICACONFIGURACAOEMAIL", "N");
    }
    void TearDown() override
    {
        QFile::remove(TPrincipalController::ArquivoIni());
        TFuncoes::get().setUrlTesteInternet(vSondaAnterior);
        TNuvemTeste::TearDown();
    }

    // A user with the permissions given (all when none are given).
    void CriaUsuario(const QString& pNome, const QString& pSenha, bool pAtivo = true,
                     std::initializer_list<TPermissoesUsuario> pPermissoes = {})
    {
        TUsuarioBO usuarios(&vBanco.Conexao());
        TUsuario usuario;
        usuario.Nome = pNome;
        usuario.Ativo = pAtivo;
        TUsuarioBO::DefineSenha(usuario, pSenha);
        TTabelaMemoria permissoes;
        usuarios.PreencheCDSPermissoes(permissoes, 0);
        for (auto& linha : permissoes.Linhas) {
            const bool todas = pPermissoes.size() == 0;
            bool marcada = todas;
            for (const auto permissao : pPermissoes)
                marcada |= linha[permissoes.Coluna("ID_FUNC")].toString() == TextoArmazenado(permissao);
            linha[permissoes.Coluna("PERMISSAO")] = marcada ? 1 : 0;
        }
        ASSERT_TRUE(usuarios.GravaUsuario(usuario, permissoes));
    }
    // The administrator with a password of his own instead of the factory one: his login opens
    // the session at once.
    void SenhaPropriaAdministrador(const QString& pSenha)
    {
        TUsuarioBO usuarios(&vBanco.Conexao());
        auto administrador = usuarios.RetornaUsuario(TUsuarioBO::cAdministrador);
        ASSERT_TRUE(administrador);
        usuarios.GravaSenha(*administrador, TSenhaUsuario::Gera(pSenha));
    }
    TAmbienteTeste vAmbiente;
    TMensagensGravadas vMensagens;
    QString vSondaAnterior;
};
