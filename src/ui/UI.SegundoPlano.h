#pragma once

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

// Runs pTrabalho on a thread of pTarefas and hands its result to pEntrega on the user-interface
// thread, unless pReceptor is gone by then: the worker itself never touches the receiver, so a
// window may close while its work still waits on a peer. An exception of the work is logged
// under pNome and delivered as no result.
template <typename R>
void EmSegundoPlano(QThreadPool& pTarefas, QObject* pReceptor, const QString& pNome,
                    std::function<std::optional<R>()> pTrabalho, std::function<void(const std::optional<R>&)> pEntrega)
{
    pTarefas.start([receptor = QPointer<QObject>(pReceptor), pNome, pTrabalho = std::move(pTrabalho),
                    pEntrega = std::move(pEntrega)] {
        std::optional<R> resultado;
        try {
            resultado = pTrabalho();
        } catch (const std::exception& e) {
            Log().Erro(nullptr, pNome + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        } catch (...) {
            Log().Erro(nullptr, pNome + QStringLiteral(": erro desconhecido"));
        }
        EntregaAoReceptor<QObject>(receptor, [pEntrega, resultado](QObject&) { pEntrega(resultado); });
    });
}
