#pragma once

#include <QObject>
#include <QUrl>

#include <memory>

class QQmlEngine;
class QQuickItem;

namespace tesk::testing {

// A rich text showing the image at `image`, drawn in `parent`: the control of tests that
// check a view never fetches an image named in outside text. Once the control's image has
// been asked for, a view's rich text laid out earlier would have asked for its own too.
// Null when the text cannot be made.
std::unique_ptr<QObject> richTextShowingImage(QQmlEngine &engine, QQuickItem *parent, const QUrl &image);

} // namespace tesk::testing
