#include "window_overlay.h"

#include <QQuickWindow>

namespace orvane {

QQuickItem *WindowOverlay::of(QQuickItem *item)
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window)
        return nullptr;
    QQuickItem *content = window->contentItem();
    // Qt Quick Controls put the overlay among the content item's children
    // (it exists once anything asked for Overlay.overlay; Main.qml does).
    const auto children = content->childItems();
    for (QQuickItem *child : children)
        if (child->inherits("QQuickOverlay"))
            return child;
    return content;
}

} // namespace orvane
