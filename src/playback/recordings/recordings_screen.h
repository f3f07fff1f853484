#pragma once

#include "shell/ui/page_host.h"
#include "playback/vod/video_player_screen.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tesk {

class ClockTimer;
class DialogHost;
class OkHold;
class RecordingStorageService;

// What the recordings screen works with; null members take the root's and the
// process-wide ones.
struct RecordingsScreenServices {
    RecordingStorageService *recordings = nullptr;
    DialogHost *dialogs = nullptr;
    PageHost *pages = nullptr;
    VideoPlayerScreenServices player; // for the player it opens
};

// The recordings folder as a list, newest first: OK plays a recording in the VOD
// player, a long press of OK (600 ms) asks whether to delete it. Texts are shown in
// Spanish whatever the interface language, except the delete question's title and
// its "Eliminar" button.
class RecordingsScreen : public PageController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened with RecordingsScreen::push")
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(QVariantList items READ itemList NOTIFY changed)
    Q_PROPERTY(int selected READ selected NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
public:
    using Services = RecordingsScreenServices;

    struct Rec {
        QString path;
        QString name;
        qint64 bytes = 0;
        QDateTime modified;
    };

    static constexpr qint64 kLongPressMs = 600;

    explicit RecordingsScreen(Services services = {}, QObject *parent = nullptr);
    ~RecordingsScreen() override;

    static QCoro::Task<> push(PageHost *host, Services services = {});

    QUrl view() const override;
    bool handleKey(const KeyInput &input) override;
    // Stops the long-press timer; later callbacks change nothing. Idempotent.
    void close();

    QCoro::Task<> load();
    // "<name>" of a file: last path component, ".ts" removed, a leading "live_" or
    // "vod_" removed, "_" as blanks.
    static QString prettyName(const QString &path);
    // "05/03/2024 21:07   ·   1.0 MB"
    static QString detailText(const Rec &rec);

    const QList<Rec> &items() const { return m_items; }
    bool isLoading() const { return m_loading; }
    int selected() const { return m_selected; }
    QString countText() const;
    QVariantList itemList() const;

signals:
    void changed();

private:
    QCoro::Task<> play(Rec rec);
    QCoro::Task<> confirmDelete(Rec rec);
    RecordingStorageService &storage() const;

    Services m_services;
    QList<Rec> m_items;
    bool m_loading = true;
    int m_selected = 0;
    bool m_mounted = true;
    // An OK-up acts only after this screen saw its OK-down (not one that opened it).
    OkHold *m_okHold;
};

} // namespace tesk
