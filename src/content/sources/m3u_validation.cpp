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

bool M3uValidation::isValidUtf8(QByteArrayView utf8)
{
    // A text holding both marks is never blank, and a leading byte-order mark is
    // neither of them.
    return utf8.contains("#EXTM3U") && utf8.contains("#EXTINF");
}

} // namespace tesk
