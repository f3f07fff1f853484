#pragma once

#include <QString>

namespace tesk {

// The language the movie-database client asks for ("language" query parameter of its
// search, details and season requests). The language controller assigns it from the
// interface language at start and at every change; the client reads it per request.
class MetadataLanguage {
public:
    // The current request language; "en-US" until the first assignment.
    // Safe to read from any thread.
    static QString requestLanguage();
    static void setRequestLanguage(const QString &tag);

    // The request language that goes with an interface language code:
    // "es" → "es-US", "pt" → "pt-BR", "fr" → "fr-FR", anything else → "en-US".
    static QString forInterfaceLanguage(const QString &code);
};

} // namespace tesk
