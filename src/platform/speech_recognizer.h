#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

namespace orvane {

// Speech to text, with the microphone permission it needs.
class SpeechRecognizer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SpeechRecognizer() override = default;

    virtual QCoro::Task<bool> initialize() = 0; // asks for the permission; false when unavailable
    virtual bool isAvailable() const = 0;
    virtual void listen(QString localeId) = 0;
    virtual void stop() = 0;
    virtual bool isListening() const = 0;

Q_SIGNALS:
    void partialResult(const QString &words);
    void finalResult(const QString &words);
    void statusChanged(const QString &status);
    void errorOccurred(const QString &message);
};

using SpeechRecognizerPtr = std::shared_ptr<SpeechRecognizer>;

} // namespace orvane
