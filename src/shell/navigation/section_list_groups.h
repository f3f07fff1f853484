#pragma once

#include "content/models/app_section.h"
#include "shell/navigation/list_column_rows.h"
#include "shell/navigation/shell_seams.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesk {

class PlaylistIndexReader;


// Announces that rows asked for with SectionListGroups::readyRows() were made.
class SectionRowsNotifier : public QObject {
    Q_OBJECT
signals:
    void rowsReady();
};

// The groups and rows of each section's list column.
class SectionListGroups {
public:
    // No rows while the index is not ready. Then the rows the memo holds for what the
    // index and the seams hold now; else none, and they are made in a worker (a list
    // can hold a million groups): the memo gets them and notifier() announces them. A
    // request made while the index, the seams or the language changed again is dropped
    // for the newer one.
    static std::optional<ListColumnRows> readyRows(ContentType kind, const PlaylistIndexReader &index,
                                                   const QString &locale);
    static SectionRowsNotifier &notifier();
    // Whether rows asked for with readyRows() are still being made.
    static bool isMaking();

    // The rows of the kind's list column; none while the index is not ready. Parental
    // blocks are left out; films and series list their catalogue sections' groups after
    // their recent and history rows. Memoised on the kind, the index's contents, the
    // plugged-in services' revision and the language; equal to a fresh computation.
    static ListColumnRows rowsFor(ContentType kind, const PlaylistIndexReader &index,
                                  const QString &locale = QStringLiteral("es"));
    // The same, always computed anew.
    static ListColumnRows computeRows(ContentType kind, const PlaylistIndexReader &index,
                                      const QString &locale);

private:
    // The rows as work for a worker, made from what the index and the seams hold now.
    static WorkerJob<ListColumnRows> rowsJob(ContentType kind, const PlaylistIndexReader &index,
                                             const QString &locale);
};

} // namespace tesk
