#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

namespace tesk::testing {

// A loopback server that sends a transport stream the way live channels do: status
// 200, chunked, no length and no byte ranges (so the engine cannot seek or probe the
// end), paced at the stream's own rate. Each request takes the next of the answers
// set by the test (the last one repeats), which can stop sending for a while or for
// good, or refuse. Every request's User-Agent is kept.
class LiveStreamServer {
public:
    struct Answer {
        int status = 200;
        // After this many bytes nothing more is sent; the connection stays open
        // until the server stops (-1: never).
        qint64 stallAfterBytes = -1;
        // After this many bytes sending pauses for `gap`, then goes on (-1: never).
        qint64 gapAfterBytes = -1;
        std::chrono::milliseconds gap{0};
    };

    // Whether a response ends with the stream or starts it over, as a channel that is
    // on air for as long as anyone watches (the test's pace then decides nothing).
    enum class Ending { afterTheStream, never };

    // `stream` goes out at `bytesPerSecond`, its first second at once.
    LiveStreamServer(QByteArray stream, qint64 bytesPerSecond, Ending ending = Ending::afterTheStream);
    ~LiveStreamServer();
    LiveStreamServer(const LiveStreamServer &) = delete;
    LiveStreamServer &operator=(const LiveStreamServer &) = delete;

    void setAnswers(QList<Answer> answers);
    QString url(const QString &path = QStringLiteral("/live.ts")) const;
    int requestCount() const;
    QList<QByteArray> userAgents() const;
    // Ends every response and closes the server; idempotent.
    void stop();

private:
    Answer answerFor(int index) const;
    // Sleeps for `duration` unless the server stops first; false when it stopped.
    bool pause(std::chrono::milliseconds duration);

    QByteArray m_stream;
    qint64 m_bytesPerSecond;
    Ending m_ending;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    QList<Answer> m_answers;
    QList<QByteArray> m_userAgents;
};

} // namespace tesk::testing
