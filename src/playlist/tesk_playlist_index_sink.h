#pragma once

#include "content/sources/playlist_index_sink.h"

#include <QPointer>

namespace tesk {

class TeskPlaylistIndexProvider;

// The lazy playlist index as the M3U adapter feeds it. A provider that is gone
// reads as an index that never loaded and takes no bodies.
class TeskPlaylistIndexSink final : public PlaylistIndexSink {
public:
    explicit TeskPlaylistIndexSink(TeskPlaylistIndexProvider &provider);

    QCoro::Task<QString> contentHash(QString body) override;
    QCoro::Task<> loadFromString(QString body) override;
    QCoro::Task<> loadHashedBody(QString body, QString hash) override;
    QCoro::Task<> loadUtf8Body(QByteArray utf8, QString hash) override;
    PlaylistIndexSnapshot snapshot() const override;

private:
    QPointer<TeskPlaylistIndexProvider> m_provider;
};

} // namespace tesk
