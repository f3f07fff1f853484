#pragma once

#include <QString>

#include <ostream>

// Lets GoogleTest print QString values as text in failure messages (instead of
// their bytes). Found by argument-dependent lookup: QString is in the global namespace.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
