/*
 * Tests the network at rising cost: first whether an interface is up with an IP address, which
 * sends nothing, then whether a web address answers. The web probes block the calling thread in
 * THttpCliente::Get and judge only its outcome and status. The probe address is shared state,
 * copied out under vTrava so that the request itself runs without the lock.
 */
#include "runtime/Util.Funcoes.h"

#include "runtime/Util.HttpCliente.h"

#include <ifaddrs.h>
#include <net/if.h>

bool TFuncoes::VerificaRedeConfigurada() const
{
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return false;
    bool configurada = false;
    // An interface may have no address, so ifa_addr is tested before its family is read.
    for (ifaddrs* i = interfaces; i && !configurada; i = i->ifa_next)
        configurada = i->ifa_addr && (i->ifa_flags & IFF_UP) && !(i->ifa_flags & IFF_LOOPBACK)
            && (i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6);
    ::freeifaddrs(interfaces);
    return configurada;
}

bool TFuncoes::VerificaConexaoInternet() const
{
    TRequisicaoHttp requisicao;
    requisicao.TempoConexaoMs = 3000;
    requisicao.TempoLeituraMs = 3000;
    const TRespostaHttp resposta = THttpCliente::Get(UrlTesteInternet(), requisicao);
    return resposta.Transportou && resposta.Status >= 200 && resposta.Status < 400;
}

bool TFuncoes::VerificaConectividade(const QString& pUrl, const TProxyHttp& pProxy) const
{
    TRequisicaoHttp requisicao;
    requisicao.Proxy = pProxy;
    requisicao.Agente = QStringLiteral("InetURL:/1.0");
    requisicao.Cabecalhos = {QStringLiteral("Cache-Control: no-cache"), QStringLiteral("Pragma: no-cache")};
    const TRespostaHttp resposta = THttpCliente::Get(pUrl, requisicao);
    // Redirects are not followed, so a 302 fails here but passes VerificaConexaoInternet.
    return resposta.Transportou && (resposta.Status == 200 || resposta.Status == 300);
}

QString TFuncoes::UrlTesteInternet() const
{
    QMutexLocker trava(&vTrava);
    return vUrlTesteInternet;
}

void TFuncoes::setUrlTesteInternet(const QString& pUrl)
{
    QMutexLocker trava(&vTrava);
    vUrlTesteInternet = pUrl;
}
