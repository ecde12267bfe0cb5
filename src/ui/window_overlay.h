#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// Finds the overlay layer of the window that holds an item: the layer above
// every screen where popups (and toasts) live. QML's attached Overlay cannot
// be read off another object from a script, hence this helper.
class WindowOverlay : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The overlay of item's window; the window's content item when the
    // window has no overlay layer; null when the item is in no window.
    Q_INVOKABLE static QQuickItem *of(QQuickItem *item);
};

} // namespace orvane
