#include "qt_speech_synthesizer.h"

#include <QFutureWatcher>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QTextToSpeech>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>

namespace orvane {

using namespace std::chrono_literals;

namespace {

constexpr auto kSettle = 100ms;

// One engine per engine name for the whole process, made when first asked
// for and never destroyed while the app runs: an engine torn down mid-sound
// is where Qt's engines are weakest, and a kept engine makes opening the
// voice panel again cost nothing. Making one takes seconds (speech-dispatcher
// lists some 1,800 voices, synchronously), so it is made on a worker thread
// and then handed to the main thread; a finished future holds the engine.
// Each synthesiser sets its language, rate and pitch before every text, and
// only the one that spoke last listens to the engine.
QHash<QString, QFuture<QTextToSpeech *>> &engines()
{
    static QHash<QString, QFuture<QTextToSpeech *>> byName;
    return byName;
}

QPointer<QtSpeechSynthesizer> &engineOwner()
{
    static QPointer<QtSpeechSynthesizer> owner;
    return owner;
}

bool idle(QTextToSpeech::State state)
{
    return state == QTextToSpeech::Ready || state == QTextToSpeech::Error;
}

} // namespace

QString QtSpeechSynthesizer::preferredEngine()
{
    // speech-dispatcher speaks in its own process, so a text can be cut
    // short at any moment. Qt 6.4's flite engine is left out: it crashes
    // when a text is stopped while being synthesised (most of the time it
    // plays) and fails every text after the first.
    QStringList engines = QTextToSpeech::availableEngines();
    engines.removeAll(QStringLiteral("flite"));
    if (engines.contains(QStringLiteral("speechd")))
        return QStringLiteral("speechd");
    return engines.value(0);
}

QtSpeechSynthesizer::QtSpeechSynthesizer(QString engine, QObject *parent)
    : SpeechSynthesizer(parent), m_engineName(std::move(engine))
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        halt();
        end(false, QStringLiteral("the voice did not finish in time"));
    });
}

void QtSpeechSynthesizer::prepare()
{
    if (m_tts || m_preparing)
        return;
    const QString name = m_engineName.isEmpty() ? preferredEngine() : m_engineName;
    if (name.isEmpty())
        return;
    if (!engines().contains(name)) {
        QThread *home = QThread::currentThread();
        engines().insert(name, QtConcurrent::run([name, home]() -> QTextToSpeech * {
                             auto *engine = new QTextToSpeech(name);
                             engine->availableVoices(); // the slow part, done here
                             engine->moveToThread(home);
                             return engine;
                         }));
    }
    const QFuture<QTextToSpeech *> making = engines().value(name);
    if (making.isFinished()) {
        bind(making.result());
        return;
    }
    m_preparing = true;
    auto *watcher = new QFutureWatcher<QTextToSpeech *>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_preparing = false;
        bind(watcher->result());
    });
    watcher->setFuture(making);
}

void QtSpeechSynthesizer::bind(QTextToSpeech *engine)
{
    if (!engine || m_tts)
        return;
    m_tts = engine;
    m_hasVoice = !m_tts->availableVoices().isEmpty();
    m_locale = m_tts->locale();
    if (!m_wantedLocaleId.isEmpty())
        setLanguage(m_wantedLocaleId);
    connect(m_tts, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        if (engineOwner() == this)
            onState(int(state));
    });
    Q_EMIT availabilityChanged();
}

QtSpeechSynthesizer::~QtSpeechSynthesizer()
{
    if (m_active)
        halt();
}

bool QtSpeechSynthesizer::isAvailable() const
{
    return m_tts && m_hasVoice && m_tts->state() != QTextToSpeech::Error;
}

QString QtSpeechSynthesizer::localeName() const
{
    return m_tts ? m_locale.name() : QString();
}

void QtSpeechSynthesizer::setLanguage(QString localeId)
{
    // Kept for an engine still being made.
    m_wantedLocaleId = localeId;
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
        m_locale = *exact;
}

void QtSpeechSynthesizer::setRate(double rate)
{
    m_rate = neutralCenteredRate(rate);
}

void QtSpeechSynthesizer::setPitch(double pitch)
{
    m_pitch = neutralCenteredPitch(pitch);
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
    // Another synthesiser's text ends here: it is the engine's owner no
    // more and hears nothing of this one.
    if (engineOwner() && engineOwner() != this)
        engineOwner()->end(false, QStringLiteral("the voice was taken by another text"));
    engineOwner() = this;
    ++m_generation;
    m_active = true;
    m_started = false;
    m_deadline.start(deadlineFor(text));
    m_pending = text;
    // A text still winding down after a stop is let finish first.
    if (idle(m_tts->state()))
        sayNext();
}

void QtSpeechSynthesizer::sayNext()
{
    if (m_tts->locale() != m_locale)
        m_tts->setLocale(m_locale);
    m_tts->setRate(m_rate);
    m_tts->setPitch(m_pitch);
    m_tts->say(*std::exchange(m_pending, std::nullopt));
}

void QtSpeechSynthesizer::halt()
{
    m_pending.reset();
    if (engineOwner() == this && m_tts && !idle(m_tts->state()))
        m_tts->stop();
}

void QtSpeechSynthesizer::stop()
{
    if (!m_active)
        return;
    halt();
    m_active = false;
    m_started = false;
    m_deadline.stop();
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
        // The previous text wound down; this one starts a moment later, so
        // the engine is not handed a text while still reporting the end of
        // the last.
        if (m_pending)
            QTimer::singleShot(kSettle, this, [this, generation = m_generation] {
                if (m_active && generation == m_generation && engineOwner() == this && m_pending &&
                    idle(m_tts->state()))
                    sayNext();
            });
        else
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
    m_pending.reset();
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
