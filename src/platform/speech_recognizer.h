#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

namespace orvane {

// Speech to text, with the microphone permission it needs. Only final
// results are reported: one per utterance, after the pause that ends it.
//
// Status texts: "listening" when listening started, "notListening" when it
// ended (by a pause, the listen limit, stop() or cancel()), and "done" once
// the last result of a listening has been delivered (or there was none).
class SpeechRecognizer : public QObject {
    Q_OBJECT
public:
    struct ListenOptions {
        QString localeId;
        // The longest a listening lasts.
        std::chrono::milliseconds listenFor{60000};
        // The silence after speech that ends the utterance.
        std::chrono::milliseconds pauseFor{5000};
    };

    using QObject::QObject;
    ~SpeechRecognizer() override = default;

    // Asks for the microphone; true when it may be used.
    virtual QCoro::Task<bool> requestPermission() = 0;
    // Prepares the engine (once; later calls answer the first result). False
    // when this device cannot recognise speech.
    virtual QCoro::Task<bool> initialize() = 0;
    virtual bool isAvailable() const = 0;
    // Starts listening. False (and no status) when it could not start.
    virtual bool listen(ListenOptions options) = 0;
    // Ends listening; speech heard so far is still decoded and reported.
    virtual void stop() = 0;
    // Ends listening and throws away what was heard: no result follows.
    virtual void cancel() = 0;
    virtual bool isListening() const = 0;

Q_SIGNALS:
    void finalResult(const QString &words);
    void statusChanged(const QString &status);
    void errorOccurred(const QString &message);
};

using SpeechRecognizerPtr = std::shared_ptr<SpeechRecognizer>;

} // namespace orvane
