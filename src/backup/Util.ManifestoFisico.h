#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What the archive of a physical backup level carries as its first entry, before the data: enough
// to link the level into its chain and to refuse a chain before any of its data is read.
struct TManifestoFisico {
    int Nivel = 0;
    QString Guid;    // the level's GUID in the database's backup history, "{…}"
    QString GuidPai; // its parent's GUID; empty at level 0
    qint64 Scn = 0;  // the database's SCN the level starts from
    QString VersaoFirebird; // major.minor of the engine that made it
    int TamanhoPagina = 0;
    QString Plano; // the plan's UNIQUEID

    // The archive entry that carries the manifest.
    static QString NomeEntrada() { return QStringLiteral("MANIFESTO.json"); }
    // A manifest is a few hundred bytes; a larger entry is refused unread.
    static constexpr qsizetype cTamanhoMaximo = 16384;

    // The manifest as JSON, its members in a fixed order.
    QByteArray Json() const;
    // The manifest a JSON text holds; raises naming the first field that is missing or odd.
    static TManifestoFisico Le(const QByteArray& pJson);
    // The major version of VersaoFirebird (3 of "3.0").
    int VersaoMaior() const { return VersaoFirebird.section(QLatin1Char('.'), 0, 0).toInt(); }
    // The major.minor of a version text ("3.0.11.33637" gives "3.0").
    static QString MaiorMenor(const QString& pVersao) { return pVersao.section(QLatin1Char('.'), 0, 1); }

    // What the first bytes of nbackup's stream tell of the level it is: its level, GUID, parent's
    // GUID, SCN and page size (a level 0 is a copy of the database whose header page carries its
    // GUID; a higher level starts with nbackup's own header). None while pInicio is too short to
    // tell; raises when the bytes are not the start of a backup nbackup of Firebird 3 made.
    static std::optional<TManifestoFisico> DoInicioCopia(const QByteArray& pInicio);
};
