/*
 * Checks how passwords are stored and compared, how a user and the permissions given to him are
 * saved together, and how the login uses both. Users are written through TUsuarioBO and looked up
 * by TLoginController, which puts the accepted user in the TSessaoBkp session; the tests then read
 * the raw columns back to see what was really stored. Two stored forms of a password exist side by
 * side, the legacy reversible-style text and a salted hash, and a login with a legacy one either
 * converts it or, for a factory password, demands a new one. The session, the log and the registry
 * are shared by the whole process, so tests set what they need there or undo it.
 */
#include "BancoTeste.h"
#include "TestSupport.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.SenhaUsuario.h"
#include "runtime/Util.WindowsRegistry.h"
#include "store/BO.Usuario.h"
#include "store/Controller.Login.h"
#include "store/Util.SessaoBkp.h"

#include <QScopeGuard>
#include <gtest/gtest.h>

TEST(SenhaUsuario, StoredFormsAcceptOnlyTheirPassword)
{
    // The hash is made from upper case and the legacy text below from lower case, yet the table
    // accepts both ways of typing for each: letter case cannot decide a match in either form.
    const QString hash = TSenhaUsuario::Gera("SEGREDO");
    const QString longa = TSenhaUsuario::Gera("UMA SENHA BEM MAIS LONGA QUE 8");
    const QString legada = TCriptografia().EncriptaASCII("velmor", 8);
    // the stored hash with one character of its hash part changed
    QString adulterada = hash;
    // The swap picks B when the character is already A, so the text is sure to differ. Base64, as
    // the malformed rows below write it, ends in at most two padding signs, so the third character
    // from the end is still data.
    adulterada[adulterada.size() - 3] = adulterada[adulterada.size() - 3] == 'A' ? 'B' : 'A';
    // Besides right and wrong passwords, the table feeds Confere stored texts it cannot use, and
    // these must give a plain false. The 999999999 iterations are about 4762 times the usual
    // 210000, so running them instead of refusing them would hold the test up for a very long
    // time. The last row matters too: an empty password must not match an empty column.
    const struct {
        const char* Caso;
        QString Digitada, Armazenada;
        bool Aceita;
    } casos[] = {
        {"right", "SEGREDO", hash, true},
        {"typed in lower case", "segredo", hash, true},
        {"blanks around", " SEGREDO ", hash, true},
        {"wrong", "SEGREDA", hash, false},
        {"prefix", "SEGRED", hash, false},
        {"longer", "SEGREDO1", hash, false},
        {"empty", "", hash, false},
        {"full length kept", "UMA SENHA BEM MAIS LONGA QUE 8", longa, true},
        {"first 8 characters only", "UMA SENH", longa, false},
        {"legacy form", "VELMOR", legada, true},
        {"legacy form, lower case", "velmor", legada, true},
        {"legacy form, wrong", "VELMORA", legada, false},
        {"tampered hash", "SEGREDO", adulterada, false},
        {"no iterations", "SEGREDO", "pbkdf2-sha256$$c2Fs$aGFzaA==", false},
        {"absurd iterations", "SEGREDO", "pbkdf2-sha256$999999999$c2Fs$aGFzaA==", false},
        {"neither form", "SEGREDO", "SEGREDO", false},
        {"nothing stored", "", "", false},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(TSenhaUsuario::Confere(caso.Digitada, caso.Armazenada), caso.Aceita) << caso.Caso;

    // Algorithm and iteration count travel inside the stored text, so a change to either in Gera
    // shows up here.
    EXPECT_TRUE(hash.startsWith("pbkdf2-sha256$210000$"));
    EXPECT_FALSE(hash.contains("SEGREDO"));
    EXPECT_NE(TSenhaUsuario::Gera("SEGREDO"), hash); // a new salt every time
    EXPECT_FALSE(TSenhaUsuario::Legada(hash));
    EXPECT_TRUE(TSenhaUsuario::Legada(legada));
}

// The factory passwords are known in either stored form, typed as the login takes them; the
// installation may give its own.
TEST(SenhaUsuario, TheFactoryPasswordsAreKnown)
{
    // VELMOR1 and VELMO, one character longer and one shorter, prove that the whole password is
    // compared and not just its beginning.
    const std::pair<const char*, bool> senhas[] = {
        {"ADMIN", true}, {"salvex", true}, {" VELMOR ", true}, {"VELMOR1", false}, {"VELMO", false},
        {"SEGREDO", false}, {"", false},
    };
    for (const auto& [senha, deFabrica] : senhas)
        EXPECT_EQ(TSenhaUsuario::DeFabrica(senha), deFabrica) << senha;
    EXPECT_TRUE(TSenhaUsuario::Mesma(" cofre ", "COFRE"));
    EXPECT_FALSE(TSenhaUsuario::Mesma("COFRE", "COFRE1"));

    const auto& registro = TWindowsRegistryUtil::get();
    // The setting holds a password in the legacy form and takes the place of a built-in one
    // instead of adding to the list: while it is there COFRE is a factory password and VELMOR no
    // longer is.
    registro.WriteString(TAjustesInstalacao::NomeChave(), "SenhaAdmin2702", TCriptografia().EncriptaASCII("cofre", 8));
    // The guard also runs when the test ends early. A value left behind would make VELMOR an
    // ordinary password for later tests, and those that expect it to be refused as a factory one
    // would fail.
    const auto restaura = qScopeGuard([&] { registro.DeleteValue(TAjustesInstalacao::NomeChave(), "SenhaAdmin2702"); });
    EXPECT_TRUE(TSenhaUsuario::DeFabrica("COFRE"));
    EXPECT_FALSE(TSenhaUsuario::DeFabrica("VELMOR"));
}

namespace {
// Each test gets its own fixture object and so its own TBancoTeste, already holding the seeded
// ADMIN. That is why the first user a test adds receives ID 2.
class UsuarioTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running against a database without its tables.
    void SetUp() override { ASSERT_TRUE(vBanco.Estrutura()); }

    // The user stored with his password's stored form and the permissions given at 1.
    TUsuario Grava(const QString& pNome, const QString& pSenha, std::initializer_list<TPermissoesUsuario> pPermissoes,
                   bool pAtivo = true)
    {
        // Asking for the permissions of user 0 yields the full table of functions, all at 0, ready
        // for a new user. The enum value then serves as the row index, so the order of
        // TPermissoesUsuario and the order of the rows must stay the same. GravaUsuario writes the
        // new ID into the user it receives, which is how the caller gets it.
        TUsuarioBO bo(&vBanco.Conexao());
        TTabelaMemoria cds;
        bo.PreencheCDSPermissoes(cds, 0);
        for (const auto permissao : pPermissoes)
            cds.Linhas[permissao][cds.Coluna("PERMISSAO")] = 1;
        TUsuario usuario;
        usuario.Nome = pNome;
        usuario.Ativo = pAtivo;
        TUsuarioBO::DefineSenha(usuario, pSenha);
        bo.GravaUsuario(usuario, cds);
        return usuario;
    }
    // Reads the column directly, past the business object and the login, so that tests can compare
    // the exact stored text before and after an operation.
    QString SenhaGuardada(const QString& pNome)
    {
        return vBanco.Valor(QString("SELECT SENHA FROM USUARIOS WHERE NOME = '%1'").arg(pNome)).toString();
    }

    TBancoTeste vBanco;
};
} // namespace

TEST_F(UsuarioTest, AUserIsStoredWithHisPermissionsInOneTransaction)
{
    TUsuarioBO bo(&vBanco.Conexao());
    TTabelaMemoria cds;
    bo.PreencheCDSPermissoes(cds, 0);
    // Fatal on purpose, since rows 0 and 8 are indexed right after it.
    ASSERT_EQ(cds.Linhas.size(), 9);
    EXPECT_EQ(cds.Colunas, (QStringList{"FUNCIONALIDADE", "PERMISSAO", "ID_FUNC"}));
    EXPECT_EQ(cds.Linhas[0], (QVariantList{"Cadastrar novo backup", 0, "CADASTRAR_NOVO_PLANO"}));
    EXPECT_EQ(cds.Linhas[8], (QVariantList{"Gerencia o serviço", 0, "GERENCIA_SERVICO"}));

    const TUsuario ana = Grava("ANA", "SEGREDO", {puLOG, puRESTORE});
    EXPECT_EQ(ana.ID, 2);
    EXPECT_TRUE(TSenhaUsuario::Confere("SEGREDO", SenhaGuardada("ANA")));
    EXPECT_EQ(vBanco.Linhas("SELECT FUNCIONALIDADE FROM USUARIOS_PERMISSOES WHERE ID_USUARIO = 2 AND PERMISSAO = 1 "
                            "ORDER BY 1"),
              (QStringList{"ACESSO_LOG", "REALIZAR_RESTORE"}));
    // Functions not granted are stored as well: two rows at 1 and seven at 0 make the nine.
    EXPECT_EQ(vBanco.Valor("SELECT COUNT(*) FROM USUARIOS_PERMISSOES WHERE ID_USUARIO = 2").toInt(), 9);

    // read back for editing, then changed: one row per function stays
    bo.PreencheCDSPermissoes(cds, ana.ID);
    // The edit takes the log away and grants the users page, leaving restore as it was. Rows added
    // instead of replaced would bring the count below to 18.
    EXPECT_EQ(cds.Valor(puLOG, "PERMISSAO").toInt(), 1);
    cds.Linhas[puLOG][cds.Coluna("PERMISSAO")] = 0;
    cds.Linhas[puUsuarios][cds.Coluna("PERMISSAO")] = 1;
    TUsuario editada = *bo.RetornaUsuario(ana.ID);
    editada.Ativo = false;
    ASSERT_TRUE(bo.GravaUsuario(editada, cds));
    EXPECT_EQ(vBanco.Valor("SELECT COUNT(*) FROM USUARIOS_PERMISSOES WHERE ID_USUARIO = 2").toInt(), 9);
    EXPECT_FALSE(bo.RetornaUsuario("ANA")->Ativo);

    const TPermissaoList lista = bo.PreencheListaPermissoes(ana.ID);
    ASSERT_EQ(lista.size(), 10u); // puNOVOPLANO to puNULL
    EXPECT_EQ(lista.back().Funcionalidade, puNULL);
    // Restore was kept, users was added and log was withdrawn by the edit above; puNULL, the
    // closing entry of the list, grants nothing.
    for (const auto& [funcao, permitida] : std::initializer_list<std::pair<TPermissoesUsuario, bool>>{
             {puRESTORE, true}, {puUsuarios, true}, {puLOG, false}, {puNOVOPLANO, false}, {puNULL, false}})
        EXPECT_EQ(lista.VerificaPermissao(funcao), permitida) << funcao;
    EXPECT_FALSE(bo.PreencheListaPermissoes(0).VerificaPermissao(puRESTORE));

    // a new user with no table gets every function at 0
    TTabelaMemoria vazia;
    // ID 0 marks a user not yet stored. GravaUsuario replaces it with the new one, which the query
    // below relies on.
    TUsuario beto{0, "BETO", TSenhaUsuario::Gera("X"), true};
    bo.GravaUsuario(beto, vazia);
    EXPECT_EQ(vBanco.Linhas(QString("SELECT COUNT(*), SUM(PERMISSAO) FROM USUARIOS_PERMISSOES WHERE ID_USUARIO = %1")
                                .arg(beto.ID)),
              QStringList{"9|0"});

    // a permission the store refuses undoes the user too, and he stays new
    bo.PreencheCDSPermissoes(cds, 0);
    // A function code of 150 characters is too long for its column, so saving fails on a
    // permission and not on the user himself.
    cds.Linhas[0][cds.Coluna("ID_FUNC")] = QString(150, 'X');
    TUsuario caio{0, "CAIO", TSenhaUsuario::Gera("X"), true};
    EXPECT_THROW(bo.GravaUsuario(caio, cds), std::exception);
    // The ID has to be back at 0, or a second attempt would look like a change to a user who does
    // not exist.
    EXPECT_EQ(caio.ID, 0);
    EXPECT_FALSE(bo.UsuarioExiste("CAIO"));
    EXPECT_FALSE(vBanco.Conexao().InTransaction());

    EXPECT_EQ(MensagemDe([] { TUsuarioBO semConexao(nullptr); }),
              "Não foi possível criar UsuarioBO.\rMotivo: É necessário fornecer uma conexão com o banco de dados!");
}

TEST_F(UsuarioTest, ListsAndTheNewNameCheck)
{
    TUsuarioBO bo(&vBanco.Conexao());
    EXPECT_FALSE(bo.ExisteUsuarioCadastrado()); // ADMIN alone
    // The search list leaves the administrator out while RetornaLista includes him, hence 2 names
    // against 3 further down. BETO is inactive and is still listed.
    EXPECT_TRUE(bo.RetornaListaPesquisa().empty());
    Grava("ANA", "A", {puLOG});
    Grava("BETO", "B", {puLOG}, false);
    EXPECT_TRUE(bo.ExisteUsuarioCadastrado());
    QStringList nomes;
    for (const auto& usuario : bo.RetornaListaPesquisa())
        nomes << usuario.Nome;
    EXPECT_EQ(nomes, (QStringList{"ANA", "BETO"}));
    EXPECT_EQ(bo.RetornaLista().size(), 3u);

    // The name is trimmed before it is judged, so blanks alone count as empty and " ANA " collides
    // with ANA. In the last name Ë passes and the warning names only the Ł. An empty warning means
    // the name is accepted.
    const std::pair<const char*, const char*> casos[] = {
        {"", "Usuário não pode ficar em branco."},
        {"   ", "Usuário não pode ficar em branco."},
        {" ANA ", "Usuário informado já existe."},
        {"ADMIN", "Usuário informado já existe."},
        {"ANA2", ""},
        {"ZOË ŁUKASZ", "Usuário tem o caractere \"Ł\", que o banco de dados não guarda; use letras, números e "
                       "símbolos comuns (sem emojis nem outros alfabetos)."},
    };
    for (const auto& [nome, aviso] : casos)
        EXPECT_EQ(bo.ChecaNomeNovo(QString::fromUtf8(nome)), QString::fromUtf8(aviso)) << nome;
}

TEST_F(UsuarioTest, LoginChecksAndTheirWarnings)
{
    Grava("OPERADOR", "SENHA DO OPERADOR", {puLOG});
    Grava("INATIVO", "X", {puLOG}, false);
    TLoginController login(&vBanco.Conexao());
    // A password can only be checked after a user has been looked up; without one the controller
    // throws instead of returning a warning.
    EXPECT_EQ(MensagemDe([&] { login.VerificaSenhaUsuario("X"); }), "Usuário não informado.");

    // The valid name must stay last: the controller keeps the user of its latest look-up, and the
    // password checks that follow are made against him.
    const std::pair<const char*, const char*> usuarios[] = {
        {"", "Usuário não pode ficar em branco."},
        {"NINGUEM", "Usuário não localizado."},
        {"inativo", "Usuário informado está desativado."},
        {"operador", ""},
    };
    for (const auto& [nome, aviso] : usuarios)
        EXPECT_EQ(login.ChecaUsuario(nome), QString::fromUtf8(aviso)) << nome;

    ASSERT_TRUE(login.Usuario().has_value()); // the last check found OPERADOR
    const std::pair<const char*, const char*> senhas[] = {
        {"", "Senha do usuário não pode ficar em branco."},
        {"OUTRA", "Senha do usuário incorreta."},
        {"senha do operador", ""},
    };
    for (const auto& [senha, aviso] : senhas)
        EXPECT_EQ(login.ChecaSenha(senha), QString::fromUtf8(aviso)) << senha;

    EXPECT_TRUE(login.RealizaLogin("operador", "senha do operador"));
    EXPECT_FALSE(login.UsuarioAdmin());
    EXPECT_EQ(TSessaoBkp::get().Usuario()->Nome, "OPERADOR");
    EXPECT_TRUE(TSessaoBkp::get().UsuarioPossuiPermissao(puLOG, vBanco.Conexao()));
    EXPECT_FALSE(TSessaoBkp::get().UsuarioPossuiPermissao(puUsuarios, vBanco.Conexao()));
    EXPECT_FALSE(login.RealizaLogin("OPERADOR", "SENHA DO OPERADO"));
    // The password is right here, so a disabled user is told apart from a wrong password: an
    // exception for the one, false for the other.
    EXPECT_THROW(login.RealizaLogin("INATIVO", "X"), EUsuarioDesativado);

    // a password changed after a look-up counts at once
    ASSERT_EQ(login.ChecaUsuario("OPERADOR"), "");
    // The password is changed behind the controller's back, while it still holds the user from the
    // look-up. RealizaLogin has to read the row again; judging by the copy it holds, it would
    // accept the old password and refuse the new one.
    TUsuarioBO bo(&vBanco.Conexao());
    TUsuario operador = *bo.RetornaUsuario("OPERADOR");
    TUsuarioBO::DefineSenha(operador, "NOVA");
    TTabelaMemoria cds;
    // Loads the permissions already stored, so that saving the new password writes the same ones
    // back.
    bo.PreencheCDSPermissoes(cds, operador.ID);
    bo.GravaUsuario(operador, cds);
    EXPECT_FALSE(login.RealizaLogin("OPERADOR", "SENHA DO OPERADOR"));
    EXPECT_TRUE(login.RealizaLogin("OPERADOR", "NOVA"));
}

// The seeded password opens no session: it is replaced first, by a password checked as the users
// page checks one, different from it and confirmed; the new one is stored as a hash, and a data
// script run again leaves it alone.
TEST_F(UsuarioTest, TheAdministratorsFactoryPasswordOpensNoSessionUntilHeSetsHisOwn)
{
    const QString semente = SenhaGuardada("ADMIN");
    ASSERT_TRUE(TSenhaUsuario::Legada(semente));
    TLoginController login(&vBanco.Conexao());
    EXPECT_FALSE(login.VerificaUsuarioCadastrado()); // ADMIN alone
    // The session is a singleton that may carry a user over from an earlier test. Putting OPERADOR
    // there gives the later check a known name to find unchanged.
    TSessaoBkp::get().setUsuario(Grava("OPERADOR", "SENHA DO OPERADOR", {puLOG}), vBanco.Conexao());
    EXPECT_FALSE(login.RealizaLogin("ADMIN", "ERRADA"));
    EXPECT_EQ(SenhaGuardada("ADMIN"), semente); // a refused login changes nothing

    // The exception comes only once the password has matched, as the wrong one above merely
    // returned false. The controller keeps ADMIN as its user, and TrocaSenha below works on him.
    EXPECT_THROW(login.RealizaLogin("admin", "velmor"), ESenhaFabrica);
    EXPECT_TRUE(login.UsuarioAdmin());
    EXPECT_EQ(TSessaoBkp::get().Usuario()->Nome, "OPERADOR"); // the session did not change hands
    EXPECT_EQ(SenhaGuardada("ADMIN"), semente);

    // The rows also fix which warning wins. " velmor " is both the current password and a factory
    // one, and the answer is that it must differ from the current; ADMIN differs from the current,
    // so it reaches the factory check.
    const struct {
        const char* Nova;
        const char* Confirmacao;
        const char* Aviso;
    } recusas[] = {
        {"", "", "Senha do usuário não pode ficar em branco."},
        {"  ", "  ", "Senha do usuário não pode ficar em branco."},
        {" velmor ", "VELMOR", "A nova senha deve ser diferente da senha atual."},
        {"ADMIN", "ADMIN", "A senha informada é uma senha de fábrica do sistema e não pode ser utilizada."},
        {"SALVEX", "SALVEX", "A senha informada é uma senha de fábrica do sistema e não pode ser utilizada."},
        {"COFRE1", "COFRE2", "A confirmação não confere com a nova senha."},
        {"COFRE1", "", "A confirmação não confere com a nova senha."},
    };
    for (const auto& recusa : recusas) {
        EXPECT_EQ(login.TrocaSenha("VELMOR", recusa.Nova, recusa.Confirmacao), QString::fromUtf8(recusa.Aviso)) << recusa.Nova;
        EXPECT_EQ(SenhaGuardada("ADMIN"), semente) << recusa.Nova;
    }

    // New password and confirmation differ only in case and still agree, because they are compared
    // as the login compares them.
    ASSERT_EQ(login.TrocaSenha("VELMOR", "cofre1", "COFRE1"), "");
    const QString hash = SenhaGuardada("ADMIN");
    EXPECT_FALSE(TSenhaUsuario::Legada(hash));
    EXPECT_TRUE(TSenhaUsuario::Confere("COFRE1", hash));
    // Waits for pending log lines to reach the file; read sooner, it might lack the line looked
    // for.
    Log().Aguarda();
    // The log may hold lines from earlier changes, so the last match is the one examined.
    const QStringList trocas = LeArquivo(Log().NomeLog()).split('\n').filter("Nova senha definida para o usuário ADMIN");
    ASSERT_FALSE(trocas.isEmpty());
    EXPECT_FALSE(trocas.last().contains("COFRE1", Qt::CaseInsensitive)); // the password is never logged
    login.Conclui("COFRE1");
    EXPECT_EQ(TSessaoBkp::get().Usuario()->Nome, "ADMIN");

    // A fresh controller has no earlier look-up, so its answers come from what was stored.
    TLoginController outra(&vBanco.Conexao());
    EXPECT_FALSE(outra.RealizaLogin("ADMIN", "VELMOR"));
    EXPECT_TRUE(outra.RealizaLogin("ADMIN", "COFRE1"));
    EXPECT_EQ(SenhaGuardada("ADMIN"), hash);

    // a data script that sets the administrator's password, run again, leaves a hash alone
    vBanco.Executa("DELETE FROM SCRIPTS WHERE SCRIPT = 'ATUALIZANDO SCRIPT 2702'");
    // With its row gone from SCRIPTS the script counts as not yet run, and Atualiza runs it again.
    // The list returned holds the failures, so empty means success.
    ASSERT_TRUE(vBanco.Atualiza().isEmpty());
    EXPECT_EQ(SenhaGuardada("ADMIN"), hash);
}

TEST(UsuarioBancoAntigo, TheNarrowPasswordColumnIsWidenedAndAnOldPasswordStillLogsIn)
{
    // Made without the fixture because the old table must exist before the update runs; Estrutura
    // would already have built the current one.
    TBancoTeste banco;
    banco.Executa("CREATE TABLE USUARIOS (ID INTEGER NOT NULL, NOME VARCHAR(100) NOT NULL, "
                  "SENHA VARCHAR(100) NOT NULL, ATIVO INTEGER)");
    banco.Executa(QString("INSERT INTO USUARIOS VALUES (1, 'ADMIN', '%1', 1)").arg(TCriptografia().EncriptaASCII("velmor", 8)));
    banco.Executa(QString("INSERT INTO USUARIOS VALUES (7, 'ANA', '%1', 1)").arg(TCriptografia().EncriptaASCII("ana123", 8)));
    const auto falhas = banco.Atualiza();
    ASSERT_TRUE(falhas.isEmpty()) << DescreveFalhas(falhas).toStdString();
    // In Firebird's system tables the field source is the name of the column's domain, and TRIM
    // drops the blanks that pad it.
    EXPECT_EQ(banco.Valor("SELECT TRIM(RDB$FIELD_SOURCE) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'USUARIOS' "
                          "AND RDB$FIELD_NAME = 'SENHA'")
                  .toString(),
              "VARCHAR500");

    TLoginController login(&banco.Conexao());
    // A successful login is what converts the password: the typed text is at hand then, and its
    // hash replaces the legacy form.
    ASSERT_TRUE(login.RealizaLogin("ANA", "ANA123"));
    const QString hash = banco.Valor("SELECT SENHA FROM USUARIOS WHERE ID = 7").toString();
    EXPECT_FALSE(TSenhaUsuario::Legada(hash));
    EXPECT_TRUE(TSenhaUsuario::Confere("ANA123", hash));
    Log().Aguarda();
    const QStringList conversoes = LeArquivo(Log().NomeLog()).split('\n').filter("Senha do usuário ANA convertida");
    ASSERT_FALSE(conversoes.isEmpty());
    EXPECT_FALSE(conversoes.last().contains("ANA123", Qt::CaseInsensitive)); // the password is never logged
    TLoginController outra(&banco.Conexao());
    EXPECT_TRUE(outra.RealizaLogin("ANA", "ANA123"));
    // Equality is enough to prove a single conversion, since hashing the same password again would
    // use a new salt and give another text.
    EXPECT_EQ(banco.Valor("SELECT SENHA FROM USUARIOS WHERE ID = 7").toString(), hash); // converted once

    // the administrator who kept the factory password is asked for a new one
    EXPECT_THROW(outra.RealizaLogin("ADMIN", "VELMOR"), ESenhaFabrica);
    // The factory password was refused before any conversion, so the stored text keeps its legacy
    // form until a new password is set.
    EXPECT_TRUE(TSenhaUsuario::Legada(banco.Valor("SELECT SENHA FROM USUARIOS WHERE ID = 1").toString()));
}
