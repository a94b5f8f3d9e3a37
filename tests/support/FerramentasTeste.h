#pragma once

#include <QString>
#include <QTemporaryDir>

// The Firebird tools of a test: a folder whose gbak, gfix and nbackup run the real ones until the test puts
// a script of its own in place of one (a tool that hangs, stalls mid-way or is slow), and the
// installation's bounds of a tool's progress set short while the object lives.
class TFerramentasTeste {
public:
    TFerramentasTeste(int pLimiteSemProgressoSeg, int pLimiteAposFimSeg);
    ~TFerramentasTeste();
    TFerramentasTeste(const TFerramentasTeste&) = delete;
    TFerramentasTeste& operator=(const TFerramentasTeste&) = delete;

    // What the setting CAMINHOGBAK names (gfix is taken from its folder).
    QString Gbak() const { return vPasta.filePath("gbak"); }
    // pFerramenta ("gbak", "gfix", "nbackup") becomes a shell script with the body pCorpo, in which @REAL@
    // stands for the real tool and @SONO@ for a command that waits long in a child of the script
    // (the child's pid noted for FilhoVivo).
    void Substitui(const QString& pFerramenta, const QString& pCorpo);
    // Whether the child a script started with @SONO@ still runs.
    bool FilhoVivo() const;
    // Ends that child, and with it the script's wait.
    void EncerraFilho() const;

private:
    QTemporaryDir vPasta;
};
