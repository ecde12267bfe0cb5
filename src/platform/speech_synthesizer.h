#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace orvane {

// Text to speech.
class SpeechSynthesizer {
public:
    virtual ~SpeechSynthesizer() = default;
    // Completes when the text was spoken or speaking was stopped.
    virtual QCoro::Task<> speak(QString text) = 0;
    virtual void stop() = 0;
    virtual void setRate(double rate) = 0;
    virtual void setLanguage(QString localeId) = 0;
};

using SpeechSynthesizerPtr = std::shared_ptr<SpeechSynthesizer>;

} // namespace orvane
