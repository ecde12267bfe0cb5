#include "qt_speech_synthesizer.h"

#include <QLocale>
#include <QTextToSpeech>

#include <algorithm>

namespace orvane {

using namespace std::chrono_literals;

QtSpeechSynthesizer::QtSpeechSynthesizer(QObject *parent) : SpeechSynthesizer(parent)
{
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.isEmpty())
        return;
    // flite runs inside the process and needs no speech daemon.
    const QString engine = engines.contains(QStringLiteral("flite")) ? QStringLiteral("flite") : engines.first();
    m_tts = new QTextToSpeech(engine, this);
    connect(m_tts, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) { onState(int(state)); });
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_tts)
            m_tts->stop();
        end(false, QStringLiteral("the voice did not finish in time"));
    });
}

QtSpeechSynthesizer::~QtSpeechSynthesizer() = default;

bool QtSpeechSynthesizer::isAvailable() const
{
    return m_tts && m_tts->state() != QTextToSpeech::Error && !m_tts->availableVoices().isEmpty();
}

QString QtSpeechSynthesizer::localeName() const
{
    return m_tts ? m_tts->locale().name() : QString();
}

void QtSpeechSynthesizer::setLanguage(QString localeId)
{
    if (!m_tts)
        return;
    const QLocale wanted(localeId);
    const QList<QLocale> locales = m_tts->availableLocales();
    // The exact locale, else the same language elsewhere (American English
    // first for English, the one every engine ships), else leave it.
    auto exact = std::find_if(locales.begin(), locales.end(), [&](const QLocale &l) {
        return l.language() == wanted.language() && l.territory() == wanted.territory();
    });
    if (exact == locales.end())
        exact = std::find_if(locales.begin(), locales.end(), [&](const QLocale &l) {
            return l.language() == wanted.language() && l.territory() == QLocale::UnitedStates;
        });
    if (exact == locales.end())
        exact = std::find_if(locales.begin(), locales.end(),
                             [&](const QLocale &l) { return l.language() == wanted.language(); });
    if (exact != locales.end())
        m_tts->setLocale(*exact);
}

void QtSpeechSynthesizer::setRate(double rate)
{
    if (m_tts)
        m_tts->setRate(neutralCenteredRate(rate));
}

void QtSpeechSynthesizer::setPitch(double pitch)
{
    if (m_tts)
        m_tts->setPitch(neutralCenteredPitch(pitch));
}

std::chrono::milliseconds QtSpeechSynthesizer::deadlineFor(const QString &text)
{
    // About 15 characters a second is a slow voice; ten seconds to get going.
    const qint64 ms = 10000 + qint64(text.size()) * 70;
    return std::chrono::milliseconds(std::min<qint64>(ms, 10 * 60 * 1000));
}

void QtSpeechSynthesizer::speak(QString text)
{
    if (m_active)
        stop();
    if (!isAvailable()) {
        // Answered later, like an engine would, so the caller's state is set first.
        QTimer::singleShot(0, this, [this] { Q_EMIT errorOccurred(QStringLiteral("no speech engine")); });
        return;
    }
    m_active = true;
    m_started = false;
    m_deadline.start(deadlineFor(text));
    m_tts->say(text);
}

void QtSpeechSynthesizer::stop()
{
    if (!m_active)
        return;
    m_active = false;
    m_started = false;
    m_deadline.stop();
    m_tts->stop();
    Q_EMIT stopped();
}

void QtSpeechSynthesizer::onState(int state)
{
    if (!m_active)
        return;
    switch (QTextToSpeech::State(state)) {
    case QTextToSpeech::Speaking:
        if (!m_started) {
            m_started = true;
            Q_EMIT started();
        }
        break;
    case QTextToSpeech::Ready:
        end(true, {});
        break;
    case QTextToSpeech::Error:
        end(false, QStringLiteral("the speech engine failed"));
        break;
    default:
        break;
    }
}

void QtSpeechSynthesizer::end(bool ok, const QString &message)
{
    if (!m_active)
        return;
    m_active = false;
    m_deadline.stop();
    const bool began = std::exchange(m_started, false);
    if (ok) {
        if (!began)
            Q_EMIT started();
        Q_EMIT finished();
    } else {
        Q_EMIT errorOccurred(message);
    }
}

} // namespace orvane
