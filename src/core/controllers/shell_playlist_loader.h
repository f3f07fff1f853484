#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tesk {

// What the shell reads of the playlist loader: its load state, the message of a failed
// or empty load, whether no playlist is configured, and whether the remote list changed.
// The playlist loader provider answers it; until it is plugged in the shell uses
// BundledCatalogLoader. Emits changed() after each change.
class ShellPlaylistLoader : public QObject {
    Q_OBJECT
public:
    enum class State { idle, loading, success, empty, error };
    using QObject::QObject;

    virtual State state() const = 0;
    // The message of the last load (error and empty states).
    virtual std::optional<QString> message() const = 0;
    virtual bool noPlaylistConfigured() const = 0;
    virtual bool changeDetected() const = 0;

    bool isLoading() const { return state() == State::loading; }
    // The loader's message while it is in its error state.
    std::optional<QString> errorMessage() const
    {
        return state() == State::error ? message() : std::nullopt;
    }

signals:
    void changed();
};

// The stand-in loader: indexes the free catalogue packaged with the program, so that the
// shell has content before the real loader is plugged in.
class BundledCatalogLoader : public ShellPlaylistLoader {
    Q_OBJECT
public:
    explicit BundledCatalogLoader(QObject *parent);

    State state() const override { return m_state; }
    std::optional<QString> message() const override { return m_message; }
    bool noPlaylistConfigured() const override { return false; }
    bool changeDetected() const override { return false; }

private:
    void setState(State state, std::optional<QString> message = std::nullopt);

    State m_state = State::idle;
    std::optional<QString> m_message;
};

} // namespace tesk
