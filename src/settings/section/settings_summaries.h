#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tesk {

class EpgStatusService;
class PlaylistLoader;
class PlaylistIndexReader;

// A summary card of the settings' detail panel: a title, an icon, label and value
// rows, and an accent (the app accent when none is given).
struct SettingsContextSummary {
    QString title;
    QString icon;
    QList<QPair<QString, QString>> rows;
    QColor accent = QColor::fromRgba(0xFF1E88E5);

    QVariantMap toVariant() const;
};

// The summaries the detail panel shows above the cards of some categories.
class SettingsSummaries {
public:
    // "Contenido cargado": what the index holds and the guide's status. None (a thin
    // progress bar instead) while a load runs and the index is not ready with a manifest.
    static std::optional<SettingsContextSummary> loadedContent(const PlaylistIndexReader &index,
                                                               const PlaylistLoader *loader,
                                                               const EpgStatusService &guide);
    // "TESK Player": the version and the maker's rows (build settings).
    static SettingsContextSummary about();
};

} // namespace tesk
