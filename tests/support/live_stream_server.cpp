/*
 * Serves one byte stream over loopback HTTP, paced by sleeping between chunks. The server's thread
 * listens while each request takes its answer by arrival number, then a content provider is called
 * for chunk after chunk, working out from the offset alone what to send next. m_mutex guards the
 * answers, the User-Agents and the stop flag; m_stopped wakes sleeping providers when stop() sets
 * that flag.
 */
#include "support/live_stream_server.h"

#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace tesk::testing {

LiveStreamServer::LiveStreamServer(QByteArray stream, qint64 bytesPerSecond, Ending ending)
    : m_stream(std::move(stream))
    , m_bytesPerSecond(std::max<qint64>(bytesPerSecond, 1))
    , m_ending(ending)
    , m_server(std::make_unique<httplib::Server>())
{
    // A client that goes away mid-stream must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    m_server->Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
        int index = 0;
        {
            std::lock_guard lock(m_mutex);
            // The count before the append is this request's number; reading and appending under
            // one lock keeps simultaneous requests from sharing it.
            index = int(m_userAgents.size());
            m_userAgents.append(QByteArray::fromStdString(request.get_header_value("User-Agent")));
        }
        const Answer answer = answerFor(index);
        response.status = answer.status;
        if (answer.status != 200)
            return;
        response.set_chunked_content_provider("video/mp2t", [this, answer](size_t offset, httplib::DataSink &sink) {
            const qint64 sent = qint64(offset);
            if (answer.stallAfterBytes >= 0 && sent >= answer.stallAfterBytes) {
                std::unique_lock lock(m_mutex);
                m_stopped.wait(lock, [this] { return m_stopping; });
                return false;
            }
            // Equality is enough because chunks are cut below to end exactly on the limit.
            if (answer.gapAfterBytes >= 0 && sent == answer.gapAfterBytes && !pause(answer.gap))
                return false;
            if (m_stream.isEmpty() || (m_ending == Ending::afterTheStream && sent >= m_stream.size())) {
                sink.done();
                return true;
            }
            const qint64 at = sent % m_stream.size();
            // The first second goes at once, like a channel's buffer; then a tenth
            // of a second's worth every tenth of a second.
            qint64 count = sent == 0 ? m_bytesPerSecond : m_bytesPerSecond / 10;
            // At 1,000 bytes a second with a gap after 1,250, a long stream goes out as 1,000,
            // 100, 100 and 50 bytes, then the gap falls due.
            for (const qint64 limit : {answer.stallAfterBytes, answer.gapAfterBytes})
                if (limit > sent)
                    count = std::min(count, limit - sent);
            // A chunk stops at the end of the stream; with Ending::never the next one starts again
            // at its first byte.
            count = std::min(count, qint64(m_stream.size()) - at);
            if (sent > 0 && !pause(std::chrono::milliseconds(100)))
                return false;
            return sink.write(m_stream.constData() + at, size_t(count));
        });
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("live stream server: no free port");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Once this loop ends the url can be requested, and a stop() finds a server that is running.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the server tells of no start: the poll's step
}

LiveStreamServer::~LiveStreamServer()
{
    stop();
}

void LiveStreamServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_stopping = true;
    }
    // Providers waiting in a stall or a pause must wake before the join, or it would wait for
    // them. The lock is already released, since they need it to wake.
    m_stopped.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool LiveStreamServer::pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    return !m_stopped.wait_for(lock, duration, [this] { return m_stopping; });
}

void LiveStreamServer::setAnswers(QList<Answer> answers)
{
    std::lock_guard lock(m_mutex);
    m_answers = std::move(answers);
}

LiveStreamServer::Answer LiveStreamServer::answerFor(int index) const
{
    std::lock_guard lock(m_mutex);
    if (m_answers.isEmpty())
        return Answer{};
    // With two answers, requests 0, 1, 2 and 3 get answers 0, 1, 1 and 1.
    return m_answers.value(std::min(index, int(m_answers.size()) - 1));
}

QString LiveStreamServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

int LiveStreamServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_userAgents.size());
}

QList<QByteArray> LiveStreamServer::userAgents() const
{
    std::lock_guard lock(m_mutex);
    return m_userAgents;
}

} // namespace tesk::testing
