#include "content/sources/m3u_validation.h"

namespace tesk {

bool M3uValidation::isValid(const QString &text)
{
    QStringView view(text);
    if (view.startsWith(QChar(0xFEFF)))
        view = view.mid(1);
    if (view.trimmed().isEmpty())
        return false;
    return view.contains(QLatin1String("#EXTM3U")) && view.contains(QLatin1String("#EXTINF"));
}

} // namespace tesk
