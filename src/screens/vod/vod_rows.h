#pragma once

#include <QString>

#include <optional>

namespace tesk {

// The year of a virtual year row of films or series ("Películas 2023", "Series 2021"),
// none for any other label.
std::optional<int> yearOfYearRow(const QString &label);

// Whether a films row is a virtual year row ("Películas" and four digits): such a row
// mixes its provider groups with every film of that year, so the catalogue store's
// group read cannot answer it.
bool isFilmsYearRow(const QString &label);

} // namespace tesk
