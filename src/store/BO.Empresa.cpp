/*
 * Reads and saves companies through vEmpresaDAO and keeps tax numbers in one form, digits only.
 * GravaEmpresa passes the company through Valida before writing, and Valida rewrites the name and
 * tax number in the caller's own object. Lookup by tax number compares digits in memory over the
 * full list, so it also finds rows stored with punctuation.
 */
#include "store/BO.Empresa.h"

#include "runtime/Util.Excecao.h"
#include "runtime/Util.Funcoes.h"
#include "store/Util.CamposTexto.h"

#include <QRegularExpression>

namespace {
// Check digit of a CNPJ or CPF: the digits weighed, from the right, by 2, 3, ... (up to
// pPesoMaximo, then 2 again); 11 minus the remainder by 11, or 0 when that is 10 or 11.
int DigitoVerificador(const QString& pDigitos, int pPesoMaximo)
{
    // For the digits 123 the sum is 3*2 + 2*3 + 1*4 = 16; 16 leaves 5 when divided by 11, so the
    // check digit is 6.
    int soma = 0;
    int peso = 2;
    for (qsizetype i = pDigitos.size() - 1; i >= 0; --i) {
        soma += pDigitos[i].digitValue() * peso;
        peso = peso == pPesoMaximo ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

// Expects exactly 14 or 11 digits: a text shorter than two would be indexed out of range.
// CNPJCanonico tests the form first for this reason.
bool DigitosVerificadoresCorretos(const QString& pDigitos)
{
    const int pesoMaximo = pDigitos.size() == 14 ? 9 : 11; // CNPJ weights restart after 9; CPF's never do
    const qsizetype base = pDigitos.size() - 2;
    const int primeiro = DigitoVerificador(pDigitos.left(base), pesoMaximo);
    // The second digit also covers the first one, as typed, hence one more position than the base.
    const int segundo = DigitoVerificador(pDigitos.left(base + 1), pesoMaximo);
    return pDigitos[base].digitValue() == primeiro && pDigitos[base + 1].digitValue() == segundo;
}
} // namespace

TSQLConnection* TEmpresaBO::Exige(TSQLConnection* pConexao)
{
    if (!pConexao)
        throw Exception(QStringLiteral("Não foi possível criar EmpresaBO.\rMotivo: É necessário fornecer uma conexão com o "
                                       "banco de dados!"));
    return pConexao;
}

TEmpresaBO::TEmpresaBO(TSQLConnection* pConexao) : vEmpresaDAO(Exige(pConexao)) {}

std::vector<TEmpresa> TEmpresaBO::RetornaLista()
{
    return vEmpresaDAO.RetornaLista().value_or(std::vector<TEmpresa>{});
}

std::optional<TEmpresa> TEmpresaBO::RetornaEmpresa(int pID)
{
    return vEmpresaDAO.Retorna({QStringLiteral(" ID = ?"), {pID}});
}

std::optional<TEmpresa> TEmpresaBO::RetornaEmpresa(const QString& pCNPJ)
{
    // rows written before the stored form was fixed may carry punctuation: their digits count
    const QString digitos = TFuncoes::get().SoNumero(pCNPJ);
    // Without this, a text with no digits would match any company whose stored number has none
    // either.
    if (digitos.isEmpty())
        return std::nullopt;
    for (auto& empresa : RetornaLista())
        if (TFuncoes::get().SoNumero(empresa.CNPJ) == digitos)
            return std::move(empresa);
    return std::nullopt;
}

std::optional<TEmpresa> TEmpresaBO::Retorna()
{
    return vEmpresaDAO.Retorna();
}

std::optional<TEmpresa> TEmpresaBO::retornaFirst()
{
    return vEmpresaDAO.RetornaFirst();
}

bool TEmpresaBO::EmpresaExiste(const QString& pCNPJ)
{
    return RetornaEmpresa(pCNPJ).has_value();
}

bool TEmpresaBO::GravaEmpresa(TEmpresa* pEmpresa)
{
    if (!pEmpresa)
        return false;
    // Comes before the choice of insert or update, so both write the checked form. When a check
    // raises, the name may already have been trimmed in the object.
    Valida(*pEmpresa);
    // Only 0 means new; any other ID, negative ones included, goes to the update.
    if (pEmpresa->ID == 0)
        return vEmpresaDAO.Insere(*pEmpresa);
    return vEmpresaDAO.Atualiza(*pEmpresa, {QStringLiteral(" ID = ?"), {pEmpresa->ID}});
}

QString TEmpresaBO::CNPJCanonico(const QString& pCNPJ)
{
    // 00.000.000/0000-00 or 000.000.000-00, each mark optional
    static const QRegularExpression cFormas(
        QStringLiteral("^(\\d{2}\\.?\\d{3}\\.?\\d{3}/?\\d{4}-?\\d{2}|\\d{3}\\.?\\d{3}\\.?\\d{3}-?\\d{2})$"));
    const QString digitos = TFuncoes::get().SoNumero(pCNPJ);
    // Repeated digits need their own test because they can pass the arithmetic: for eleven 1s the
    // sums are 54 and 65, both leave 10, and both check digits come out as 1.
    const bool repetido = !digitos.isEmpty() && digitos.count(digitos[0]) == digitos.size();
    // The order matters: the form is matched first, which guarantees 14 or 11 digits for the check
    // that indexes them.
    if (!cFormas.match(pCNPJ.trimmed()).hasMatch() || repetido || !DigitosVerificadoresCorretos(digitos))
        throw Exception(QStringLiteral("CNPJ inválido: %1 (informe os 14 dígitos do CNPJ, ou os 11 do CPF, com os "
                                       "dígitos verificadores corretos; pontos, barra e hífen são opcionais).")
                            .arg(pCNPJ));
    return digitos;
}

void TEmpresaBO::Valida(TEmpresa& pEmpresa)
{
    pEmpresa.Nome = pEmpresa.Nome.trimmed();
    if (pEmpresa.Nome.isEmpty())
        throw Exception(QStringLiteral("Informe o nome da empresa."));
    pEmpresa.CNPJ = CNPJCanonico(pEmpresa.CNPJ);
    // The tuples hold references to the fields, so the name is measured after the trimming above.
    // The number is the longest text accepted for each field.
    const std::tuple<const char*, const QString&, int> textos[] = {
        {"O nome da empresa", pEmpresa.Nome, 100},
        {"A razão social", pEmpresa.RazaoSocial, 100},
        {"O usuário da nuvem", pEmpresa.ZARVCLOUD_Usuario, 30},
        {"O e-mail de suporte", pEmpresa.EmailSuporte, 100},
        {"O e-mail do responsável", pEmpresa.EmailRespCliente, 100},
        {"O usuário de upload", pEmpresa.UsuarioUpload, 100},
    };
    for (const auto& [campo, valor, tamanho] : textos)
        TCamposTexto::ExigeTexto(QString::fromUtf8(campo), valor, tamanho);
}

QString TEmpresaBO::SenhaNuvemGuardada(const QString& pSenha)
{
    return TCamposTexto::SenhaGuardada(QStringLiteral("A senha da nuvem"), pSenha);
}
