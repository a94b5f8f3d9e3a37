#pragma once

#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <optional>

// Runs pEntrega with pReceptor on the user-interface thread unless the receiver is gone by then;
// callable from any thread, which never touches the receiver itself.
template <class T>
void EntregaAoReceptor(const QPointer<T>& pReceptor, std::function<void(T&)> pEntrega)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pReceptor, pEntrega = std::move(pEntrega)] {
            if (pReceptor)
                pEntrega(*pReceptor);
        },
        Qt::QueuedConnection);
}

// What a worker's work came to: its value, or none, with the reason when the work raised.
template <typename R>
struct TResultadoTrabalho {
    std::optional<R> Valor;
    QString Falha;
};

// Runs pTrabalho on a thread of pTarefas and hands what it came to to pEntrega on the
// user-interface thread, unless pReceptor is gone by then: the worker itself never touches the
// receiver, so a window may close while its work still waits on a peer. An exception of the work
// is logged under pNome and delivered as no value with its reason.
template <typename R>
void EmSegundoPlanoComFalha(QThreadPool& pTarefas, QObject* pReceptor, const QString& pNome,
                            std::function<std::optional<R>()> pTrabalho,
                            std::function<void(const TResultadoTrabalho<R>&)> pEntrega)
{
    pTarefas.start([receptor = QPointer<QObject>(pReceptor), pNome, pTrabalho = std::move(pTrabalho),
                    pEntrega = std::move(pEntrega)] {
        TResultadoTrabalho<R> resultado;
        try {
            resultado.Valor = pTrabalho();
        } catch (const std::exception& e) {
            resultado.Falha = MensagemExcecao(e);
            Log().Erro(nullptr, pNome + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        } catch (...) {
            resultado.Falha = QStringLiteral("erro desconhecido");
            Log().Erro(nullptr, pNome + QStringLiteral(": erro desconhecido"));
        }
        EntregaAoReceptor<QObject>(receptor, [pEntrega, resultado](QObject&) { pEntrega(resultado); });
    });
}

// The same, for a receiver that needs only the value.
template <typename R>
void EmSegundoPlano(QThreadPool& pTarefas, QObject* pReceptor, const QString& pNome,
                    std::function<std::optional<R>()> pTrabalho, std::function<void(const std::optional<R>&)> pEntrega)
{
    EmSegundoPlanoComFalha<R>(pTarefas, pReceptor, pNome, std::move(pTrabalho),
                              [pEntrega = std::move(pEntrega)](const TResultadoTrabalho<R>& pResultado) {
                                  pEntrega(pResultado.Valor);
                              });
}
