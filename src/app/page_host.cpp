/*
 * Keeps a stack of pages and lets coroutines wait until a given page has left it. Each pushed page
 * gets a shared outcome; a pop or the page's destruction takes that outcome out, marks it done and
 * has its waiters resumed from the event loop. Entries are weak pointers, so lookups skip pages
 * already gone.
 */
#include "app/page_host.h"

#include <QCoreApplication>

namespace tesk {

void PageHost::push(PageController *page)
{
    if (!page || m_pages.contains(QPointer<PageController>(page)))
        return;
    m_pages.append(QPointer<PageController>(page));
    m_closing.insert(page, std::make_shared<detail::SharedOutcome<void>>());
    // By the time destroyed is emitted the weak pointers to the page are null, so null entries are
    // what is removed; the address serves only as a key.
    connect(page, &QObject::destroyed, this, [this, page] {
        m_pages.removeAll(QPointer<PageController>());
        finish(page);
        emit topChanged();
    });
    connect(page, &PageController::closeRequested, this, [this, page] {
        if (page->allowPop())
            pop(page);
    });
    connect(page, &PageController::closeNow, this, [this, page] { pop(page); });
    emit topChanged();
}

void PageHost::pop(PageController *page)
{
    if (!page || m_pages.removeAll(QPointer<PageController>(page)) == 0)
        return;
    // Otherwise deleting the popped page later would emit topChanged again, and pushing it anew
    // would double its connections.
    disconnect(page, nullptr, this, nullptr);
    finish(page);
    emit topChanged();
    emit popped(page);
}

void PageHost::finish(PageController *page)
{
    const Closing closing = m_closing.take(page);
    if (!closing)
        return;
    closing->done = true;
    auto waiters = std::move(closing->waiters);
    closing->waiters.clear();
    if (waiters.empty())
        return;
    // Queued, so that waiters do not run in the middle of pop, before its signals.
    QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [waiters = std::move(waiters)] {
                for (auto handle : waiters)
                    handle.resume();
            },
            Qt::QueuedConnection);
}

QCoro::Task<> PageHost::untilPopped(PageController *page)
{
    Closing closing = m_closing.value(page);
    if (!closing)
        co_return;
    co_await detail::OutcomeAwaiter<void>(closing);
}

bool PageHost::requestPop()
{
    PageController *page = top();
    if (!page || !page->allowPop())
        return false;
    pop(page);
    return true;
}

PageController *PageHost::top() const
{
    for (auto it = m_pages.crbegin(); it != m_pages.crend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

int PageHost::count() const
{
    int live = 0;
    for (const auto &page : m_pages)
        live += page ? 1 : 0;
    return live;
}

QList<QObject *> PageHost::pageObjects() const
{
    QList<QObject *> out;
    for (const auto &page : m_pages)
        if (page)
            out.append(page.data());
    return out;
}

QCoro::Task<> pushPage(PageHost *host, PageController *page)
{
    if (!host || !page)
        co_return;
    // A page already on the stack is not added twice, yet the caller still waits for its pop.
    host->push(page);
    co_await host->untilPopped(page);
}

} // namespace tesk
