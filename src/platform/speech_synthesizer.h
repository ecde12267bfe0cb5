#pragma once

#include <QObject>
#include <QString>

#include <algorithm>
#include <memory>

namespace orvane {

// Text to speech. Rate and pitch are given on the scale phone speech engines
// use: rate 0…1 with 0.5 as the normal pace, pitch 0.5…2 with 1.0 as the
// normal voice.
//
// speak() is answered by started() when the voice begins and then by exactly
// one of finished() or errorOccurred() (errorOccurred() alone when it never
// began). stop() ends the current text with stopped() instead: a voice the
// user cut short did not finish.
class SpeechSynthesizer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SpeechSynthesizer() override = default;

    // Gets the engine ready where that takes a while (answered by
    // availabilityChanged()); speaking before then is refused.
    virtual void prepare() {}
    // Whether an engine with a voice exists: without one nothing can be read aloud.
    virtual bool isAvailable() const = 0;
    virtual void setLanguage(QString localeId) = 0;
    virtual void setRate(double rate) = 0;
    virtual void setPitch(double pitch) = 0;
    virtual void speak(QString text) = 0;
    virtual void stop() = 0;
    virtual bool isSpeaking() const = 0;

    // The phone scale mapped onto one that runs −1…1 with 0 as neutral.
    static double neutralCenteredRate(double rate) { return std::clamp(rate * 2.0 - 1.0, -1.0, 1.0); }
    static double neutralCenteredPitch(double pitch) { return std::clamp(pitch - 1.0, -1.0, 1.0); }

Q_SIGNALS:
    void availabilityChanged();
    void started();
    void finished();
    void stopped();
    void errorOccurred(const QString &message);
};

using SpeechSynthesizerPtr = std::shared_ptr<SpeechSynthesizer>;

} // namespace orvane
