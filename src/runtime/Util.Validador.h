#pragma once

#include <QString>

// Checks of what the operator types.
class TValidador {
public:
    static TValidador& get();

    // Whether the whole text is one e-mail address: optionally a display name and the address
    // in angle brackets; a local part of dot-separated atoms or one quoted string; a domain of
    // labels with a top-level label of two letters or more, or an address literal in brackets.
    // False for an empty text.
    bool ValidaEmail(const QString& pEmail) const;
};
