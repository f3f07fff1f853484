#pragma once

#include "shell/ui/image_provider.h"

#include <QImage>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace tesk::testing {

// What the image provider answered for one address: the image, or its error.
struct ProvidedImage {
    QImage image;
    QString error;
};

// Asks `provider` for `address` at `size` (kept in the disk store `store`, if any) as a
// view would, and waits for the answer.
inline ProvidedImage requestImage(ImageProvider &provider, const QString &address, QSize size,
                                  const QString &store = QString())
{
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(
            ImageProvider::sourceFor(address, store).mid(QStringLiteral("image://tesk/").size()), size));
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    EXPECT_TRUE(finished.count() > 0 || finished.wait(20000)) << "no answer for " << qPrintable(address.left(80));
    ProvidedImage provided;
    provided.error = response->errorString();
    std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
    if (factory)
        provided.image = factory->image();
    return provided;
}

} // namespace tesk::testing
