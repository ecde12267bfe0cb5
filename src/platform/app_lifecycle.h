#pragma once

#include <QObject>

#include <memory>

namespace orvane {

// Whether the app is in front of the user. Phones resume and pause the app;
// on a desktop the same moments are the window gaining and losing activation.
// Screens refresh what may have changed elsewhere when the app resumes.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AppLifecycle() override = default;

    virtual bool isActive() const = 0;

Q_SIGNALS:
    void resumed();
    void paused();
};

using AppLifecyclePtr = std::shared_ptr<AppLifecycle>;

} // namespace orvane
