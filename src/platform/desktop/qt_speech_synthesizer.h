#pragma once

#include "platform/speech_synthesizer.h"

#include <QTimer>

#include <chrono>

class QTextToSpeech;

namespace orvane {

// Speech out through Qt TextToSpeech (flite in process where installed, else
// the system's default engine). Qt reports only state changes and may never
// report the end when the audio device is missing, so every text has a
// deadline after which it counts as failed.
class QtSpeechSynthesizer : public SpeechSynthesizer {
public:
    explicit QtSpeechSynthesizer(QObject *parent = nullptr);
    ~QtSpeechSynthesizer() override;

    bool isAvailable() const override;
    void setLanguage(QString localeId) override;
    void setRate(double rate) override;
    void setPitch(double pitch) override;
    void speak(QString text) override;
    void stop() override;
    bool isSpeaking() const override { return m_active && m_started; }

    // How long a text may take: time to start plus a generous pace.
    static std::chrono::milliseconds deadlineFor(const QString &text);
    // The engine's locale that was chosen (empty without an engine).
    QString localeName() const;

private:
    void onState(int state);
    void end(bool ok, const QString &message);

    QTextToSpeech *m_tts = nullptr;
    bool m_active = false;
    bool m_started = false;
    QTimer m_deadline;
};

} // namespace orvane
