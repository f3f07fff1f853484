/*
 * Keeps one process-wide request language tag behind a mutex and maps interface codes to such
 * tags. Mapping does not store anything: the caller passes the mapped tag to the setter.
 */
#include "platform/i18n/metadata_language.h"

#include <QMutex>

namespace tesk {

namespace {
QMutex g_mutex;
QString g_requestLanguage = QStringLiteral("en-US");
} // namespace

QString MetadataLanguage::requestLanguage()
{
    // The returned copy is made before the lock is released.
    QMutexLocker lock(&g_mutex);
    return g_requestLanguage;
}

void MetadataLanguage::setRequestLanguage(const QString &tag)
{
    QMutexLocker lock(&g_mutex);
    g_requestLanguage = tag;
}

QString MetadataLanguage::forInterfaceLanguage(const QString &code)
{
    if (code == u"es")
        return QStringLiteral("es-US");
    if (code == u"pt")
        return QStringLiteral("pt-BR");
    if (code == u"fr")
        return QStringLiteral("fr-FR");
    return QStringLiteral("en-US");
}

} // namespace tesk
