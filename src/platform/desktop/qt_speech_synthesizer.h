#pragma once

#include "platform/speech_synthesizer.h"

#include <QLocale>
#include <QTimer>

#include <chrono>
#include <optional>

class QTextToSpeech;

namespace orvane {

// Speech out through Qt TextToSpeech (speech-dispatcher, which voices with
// espeak-ng), one engine per name shared by the whole process.
// Qt reports only state changes and may never report the end when the audio
// device is missing, so every text has a deadline after which it counts as
// failed.
class QtSpeechSynthesizer : public SpeechSynthesizer {
public:
    // `engine`: a Qt TextToSpeech engine name; empty picks preferredEngine().
    explicit QtSpeechSynthesizer(QString engine = {}, QObject *parent = nullptr);
    ~QtSpeechSynthesizer() override;

    // Starts making the engine in the background; availabilityChanged()
    // follows once it is there.
    void prepare() override;
    bool isAvailable() const override;
    void setLanguage(QString localeId) override;
    void setRate(double rate) override;
    void setPitch(double pitch) override;
    void speak(QString text) override;
    void stop() override;
    bool isSpeaking() const override { return m_active && m_started; }

    // How long a text may take: time to start plus a generous pace.
    static std::chrono::milliseconds deadlineFor(const QString &text);
    // speech-dispatcher where installed, else another engine Qt has (never
    // Qt 6.4's flite); empty when there is none.
    static QString preferredEngine();
    // The engine's locale that was chosen (empty without an engine).
    QString localeName() const;

private:
    void onState(int state);
    void sayNext();
    // Drops what is not yet spoken and cuts the current text short.
    void halt();
    void end(bool ok, const QString &message);

    void bind(QTextToSpeech *engine);

    QString m_engineName;
    bool m_preparing = false;
    QTextToSpeech *m_tts = nullptr; // the process's engine of that name, not owned
    bool m_hasVoice = false;        // listed once: the list is long
    QLocale m_locale;
    QString m_wantedLocaleId;
    double m_rate = 0;
    double m_pitch = 0;
    std::optional<QString> m_pending; // the text waiting for a busy engine to wind down
    quint64 m_generation = 0;         // one per text, so a late sentence of an old one is never said
    bool m_active = false;
    bool m_started = false;
    QTimer m_deadline;
};

} // namespace orvane
