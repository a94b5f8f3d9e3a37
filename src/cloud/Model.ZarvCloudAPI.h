#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// The objects of the Zarv Cloud protocol. Each object's member list is its wire format: the
// JSON members follow the declaration order and carry the members' names; reading matches the
// keys without regard to case, ignores unknown keys and leaves missing members as constructed.
// Dates travel as texts "YYYY-MM-DD HH:NN:SS" (members ending in a date are kept in that text;
// the get/set pairs convert). Numbers the protocol keeps as floats are double.
namespace ZarvCloudAPI {

// The wire text of a moment; an invalid QDateTime is the zero date "1899-12-30 00:00:00".
QString TextoData(const QDateTime& pData);
// The moment of a wire text (local time); an empty or unreadable text and the zero date give an
// invalid QDateTime.
QDateTime Data(const QString& pTexto);

struct TToken {
    QString access_token;
    int expires_in = 0;
    QString jti;
    QDateTime dT_Consulta; // set by the client after reading; written in ISO 8601 (UTC)
    QString ToJsonString() const;
    static std::unique_ptr<TToken> FromJsonString(const QString& pJson); // raises on text that is not JSON
};

struct TErrorResponse {
    QString error;
    QString error_description;
    QString ToJsonString() const;
    static std::unique_ptr<TErrorResponse> FromJsonString(const QString& pJson);
};

struct TValidacaoResponse {
    bool dadosValidos = false;
    QStringList mensagens;
    bool sucesso = false;
    QString ToJsonString() const;
    static std::unique_ptr<TValidacaoResponse> FromJsonString(const QString& pJson);
};

struct TPlano {
    bool ativo = false;
    double codigoSac = 0;
    QString descricao;
    double id = 0;      // 0: no plan
    double tamanho = 0; // MiB
    QString ToJsonString() const;
    static std::unique_ptr<TPlano> FromJsonString(const QString& pJson);
};

struct TStatusResponse {
    QString dataUltimoBackup;
    double espacoUtilizado = 0; // MiB
    std::optional<TPlano> plano = TPlano{};
    double quantidadeBackups = 0;
    QString emailSuporte;
    QString emailRespCliente;
    QString usuarioUpload;
    QString senhaUpload;
    QDateTime getDataUltimoBackup() const { return Data(dataUltimoBackup); }
    QString ToJsonString() const;
    static std::unique_ptr<TStatusResponse> FromJsonString(const QString& pJson);
};

struct TBaseResponse {
    std::optional<TStatusResponse> retornoStatus = TStatusResponse{};
    std::optional<TValidacaoResponse> retornoValidacao = TValidacaoResponse{};
    QString ToJsonString() const;
    static std::unique_ptr<TBaseResponse> FromJsonString(const QString& pJson);
};

struct TBackup {
    double id = 0;
    QString data;
    QString descricao;
    QString uniqueID;
    QString nomeArquivo;
    QString senhaCripto;
    QString status;
    double tamanhoArquivo = 0; // KiB
    QString md5;
    QString tipoBackup;
    QString dataAgendado;
    QDateTime getData() const { return Data(data); }
    void setData(const QDateTime& pData) { data = TextoData(pData); }
    QDateTime getDataAgendado() const { return Data(dataAgendado); }
    void setDataAgendado(const QDateTime& pData) { dataAgendado = TextoData(pData); }
    QString ToJsonString() const;
    static std::unique_ptr<TBackup> FromJsonString(const QString& pJson);
};

struct TEmpresa {
    bool ativo = false;
    QString bairro;
    QString cep;
    QString cidade;
    QString cnpj;
    int codigoClienteSac = 0;
    QString codigoIbge;
    QString complemento;
    QString csc;
    QString endereco;
    QString estado;
    QString idToken;
    QString nomeFantasia;
    QString numero;
    QString razaoSocial;
    QString telefone;
    QString diretorio;
    QString ToJsonString() const;
    static std::unique_ptr<TEmpresa> FromJsonString(const QString& pJson);
};

struct TRestauracao {
    double id = 0;
    std::optional<TBackup> backup = TBackup{};
    std::optional<TEmpresa> empresa = TEmpresa{};
    QString dataInicio;
    QString dataFim;
    QString maquina;
    QString status;
    QString ToJsonString() const;
    static std::unique_ptr<TRestauracao> FromJsonString(const QString& pJson);
};

struct TBaseResponseBackup : TBaseResponse {
    std::optional<TBackup> retornoObjeto = TBackup{};
    QString ToJsonString() const;
    static std::unique_ptr<TBaseResponseBackup> FromJsonString(const QString& pJson);
};

struct TBaseResponseRestore : TBaseResponse {
    std::optional<TRestauracao> retornoObjeto = TRestauracao{};
    QString ToJsonString() const;
    static std::unique_ptr<TBaseResponseRestore> FromJsonString(const QString& pJson);
};

struct TLog {
    double id = 0;
    QString data;
    QString tipo;
    QString uniqueID;
    QString observacao; // assign through setObservacao
    QString versao;
    void setData(const QDateTime& pData) { data = TextoData(pData); }
    // Stores the text with the known socket messages put into words the operator understands.
    void setObservacao(const QString& pTexto);
    QString ToJsonString() const;
    static std::unique_ptr<TLog> FromJsonString(const QString& pJson);
};

struct TListaBackup {
    std::vector<TBackup> backups;
    QString ToJsonString() const;
    static std::unique_ptr<TListaBackup> FromJsonString(const QString& pJson);
};

struct TRegistroBackupRequest {
    std::optional<TBackup> backup = TBackup{};
    QString cnpj;
    QString dataProximoBackup;
    QString ToJsonString() const;
    static std::unique_ptr<TRegistroBackupRequest> FromJsonString(const QString& pJson);
};

struct TRegistroLogRequest {
    std::optional<TLog> log = TLog{};
    QString cnpj;
    QString ToJsonString() const;
    static std::unique_ptr<TRegistroLogRequest> FromJsonString(const QString& pJson);
};

// File check, merge and delete requests.
struct TVerificaArquivoRequest {
    QString nomeArquivo;
    QString cnpj;
    QString md5;
    bool thread = false;
    QString ToJsonString() const;
    static std::unique_ptr<TVerificaArquivoRequest> FromJsonString(const QString& pJson);
};

struct TConsultaStatusRequest {
    QString cnpj;
    QString ToJsonString() const;
    static std::unique_ptr<TConsultaStatusRequest> FromJsonString(const QString& pJson);
};

struct TListaBackupsRequest {
    QString cnpj;
    QString uniqueid;
    QString ToJsonString() const;
    static std::unique_ptr<TListaBackupsRequest> FromJsonString(const QString& pJson);
};

struct TRegistroRestoreRequest {
    QString cnpj;
    double backupId = 0;
    QString status;
    QString maquina;
    QString dataInicio;
    QString usuario;
    QString ToJsonString() const;
    static std::unique_ptr<TRegistroRestoreRequest> FromJsonString(const QString& pJson);
};

struct TConfirmaRestoreRequest {
    QString cnpj;
    double restauracaoID = 0;
    QString dataFim;
    QString ToJsonString() const;
    static std::unique_ptr<TConfirmaRestoreRequest> FromJsonString(const QString& pJson);
};

// A plan as registered in the cloud.
struct TBackupCadastrado {
    std::optional<TEmpresa> empresa;
    double id = 0;
    QString uniqueID;
    bool ativo = true;
    QString dataAgendado = TextoData({});
    QString dataProximoBackup = TextoData({});
    TBackupCadastrado() = default;
    TBackupCadastrado(bool pAtivo, const QString& pUniqueID, const QString& pCNPJ);
    TBackupCadastrado(bool pAtivo, const QString& pUniqueID, const QString& pCNPJ, const QDateTime& pProximo,
                      const QDateTime& pUltimo);
    QString ToJsonString() const;
    static std::unique_ptr<TBackupCadastrado> FromJsonString(const QString& pJson);
};

struct TListaBackupCadastrado {
    std::vector<TBackupCadastrado> backups;
    // One more empty slot at the end, for the caller to fill.
    TBackupCadastrado& aumentaLimite();
    QString ToJsonString() const;
    static std::unique_ptr<TListaBackupCadastrado> FromJsonString(const QString& pJson);
};

} // namespace ZarvCloudAPI
