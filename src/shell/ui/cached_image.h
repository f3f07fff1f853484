#pragma once

#include <QObject>
#include <QSize>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace tesk {

class ImageDiskStore;

// Where the section screens get network images: posters, cover posters and hero
// pictures through the poster store, logos through the logo store, each decoded at a
// fixed size. The views are TeskPoster, TeskPosterCover, TeskLogo and TeskHero; this
// gives them their sources and decode sizes and prewarms the stores.
class CachedImage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // Fetches one address into a store (the default downloads it unless it is stored).
    using FetchOne = std::function<QCoro::Task<>(QString address, ImageDiskStore *store)>;

    static constexpr int kPosterGroup = 6;
    static constexpr int kDefaultLogoBatch = 20;
    static constexpr qint64 kLogoBatchPauseMs = 50;

    explicit CachedImage(QObject *parent);
    static CachedImage &instance();
    static CachedImage *create(QQmlEngine *, QJSEngine *);

    // A playlist's logo address as every logo view takes it: trimmed (playlists often
    // write " http://…"), kept when it is http, https or an inline "data:image", else
    // empty (the views then show their placeholder).
    Q_INVOKABLE static QString acceptedLogo(const QString &address);

    // Image sources; empty for an empty address (the views then show their empty box
    // without touching a store). Logos: the accepted address (above), an inline image
    // never downloaded.
    Q_INVOKABLE static QString posterSource(const QString &address);
    Q_INVOKABLE static QString logoSource(const QString &address);
    Q_INVOKABLE static QString heroSource(const QString &address);
    // The hero panels' blurred backdrops, in their own store.
    Q_INVOKABLE static QString blurredBackdropSource(const QString &address);

    // Memory decode sizes: the poster box cut to whole pixels, 216 × 236 for a cover
    // poster, twice the logo side, 1280 × 720 for a hero picture, 160 × 90 for a
    // blurred backdrop.
    Q_INVOKABLE static QSize posterDecodeSize(double width, double height);
    Q_INVOKABLE static QSize coverDecodeSize() { return {216, 236}; }
    Q_INVOKABLE static QSize logoDecodeSize(double size);
    Q_INVOKABLE static QSize heroDecodeSize() { return {1280, 720}; }
    // Small on purpose: stretched over a panel, the picture is blurred for free.
    Q_INVOKABLE static QSize blurredBackdropDecodeSize() { return {160, 90}; }

    // Six posters at a time, each group awaited before the next; failures ignored.
    static QCoro::Task<> prewarmPosters(QStringList urls, FetchOne fetch = {});
    // `batchSize` logos one after the other, then 50 ms before the next group; only
    // accepted http and https addresses are fetched. Ends (between groups) when `owner`,
    // the screen that wants them, goes.
    static QCoro::Task<> prewarmLogos(const QObject *owner, QStringList urls, int batchSize = kDefaultLogoBatch,
                                      FetchOne fetch = {});

    static QCoro::Task<> fetchIntoStore(QString address, ImageDiskStore *store);
};

// Measures one timed poster: made when the view's state is, counts a request, and
// reports the first outcome (loaded with its time on the process clock, or failed).
class TimedPosterProbe : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit TimedPosterProbe(QObject *parent = nullptr);
    // The poster takes another address: a new request, timed from now.
    Q_INVOKABLE void restart();
    Q_INVOKABLE void imageReady();
    Q_INVOKABLE void imageFailed();

private:
    qint64 m_startMs;
    bool m_reported = false;
};

} // namespace tesk
