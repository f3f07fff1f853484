/*
 * Keeps a stack of open pages, a list model that mirrors it for the view, and the coroutines
 * waiting for a page to leave. push() enters a page in m_pages, m_model and m_closing; pop() or
 * the page's destruction takes it out of all three, and finish() releases its waiters. A change to
 * one of these containers must be matched in the others.
 */
#include "shell/ui/page_host.h"

#include <QCoreApplication>

namespace tesk {

void PageHost::push(PageController *page)
{
    if (!page || m_pages.contains(QPointer<PageController>(page)))
        return;
    m_pages.append(QPointer<PageController>(page));
    m_model->append(page);
    m_closing.insert(page, std::make_shared<detail::SharedOutcome<void>>());
    connect(page, &QObject::destroyed, this, [this, page] {
        // QPointers to a page are already null when destroyed() is emitted, so null entries are
        // removed. The raw pointer serves only as a key from here on, and popped() is not emitted
        // for a dead page.
        m_pages.removeAll(QPointer<PageController>());
        m_model->remove(page);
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
    // Otherwise a later destruction would run the handler for a page already gone, and pushing the
    // page again would connect everything twice.
    disconnect(page, nullptr, this, nullptr);
    m_model->remove(page);
    finish(page);
    emit topChanged();
    emit popped(page);
}

void PageHost::finish(PageController *page)
{
    // take() removes the entry, so a second call for the same page finds nothing and waiters are
    // released once.
    const Closing closing = m_closing.take(page);
    if (!closing)
        return;
    closing->done = true;
    auto waiters = std::move(closing->waiters);
    closing->waiters.clear();
    if (waiters.empty())
        return;
    // A resumed coroutine may delete the page or the host, while pop() still has signals to emit.
    // Queuing on the application, with the list moved into the lambda, also lets the waiters
    // resume if the host is gone by then.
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
    // This copy of the shared pointer keeps the outcome alive after finish() has taken it out of
    // the hash.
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

int PageStackModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_pages.size());
}

QVariant PageStackModel::data(const QModelIndex &index, int role) const
{
    if (role != PageRole || !index.isValid() || index.row() >= m_pages.size())
        return {};
    return QVariant::fromValue(static_cast<QObject *>(m_pages[index.row()]));
}

QHash<int, QByteArray> PageStackModel::roleNames() const
{
    return {{PageRole, "page"}};
}

void PageStackModel::append(PageController *page)
{
    // Views need the row range announced before the list changes.
    beginInsertRows(QModelIndex(), int(m_pages.size()), int(m_pages.size()));
    m_pages.append(page);
    endInsertRows();
}

void PageStackModel::remove(PageController *page)
{
    // Compares addresses without touching the page, so it also works for one being destroyed.
    const qsizetype row = m_pages.indexOf(page);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), int(row), int(row));
    m_pages.removeAt(row);
    endRemoveRows();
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
    // If the page is already on the stack this does nothing, and the wait below joins the existing
    // entry.
    host->push(page);
    co_await host->untilPopped(page);
}

} // namespace tesk
