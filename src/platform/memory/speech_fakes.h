/*
 * Test doubles for SpeechRecognizer and SpeechSynthesizer. Public flags, set before the code under
 * test runs, decide permission, availability and whether listening is refused. Counters,
 * lastOptions and the spoken list record what that code asked for. The test-side methods hear(),
 * timeOut(), begin(), finish() and fail() emit the signals a real engine would, in the order the
 * interfaces promise.
 */
#pragma once

// In-memory speech engines: the test says what the microphone heard and when
// the voice starts and ends.

#include "../speech_recognizer.h"
#include "../speech_synthesizer.h"

#include <QList>
#include <QStringList>

namespace orvane {

// Status order is always "notListening", then any finalResult, then "done", as SpeechRecognizer
// documents.
class FakeSpeechRecognizer : public SpeechRecognizer {
public:
    QCoro::Task<bool> requestPermission() override
    {
        ++permissionRequests;
        co_return permission;
    }
    QCoro::Task<bool> initialize() override
    {
        ++initializeCalls;
        co_return available;
    }
    bool isAvailable() const override { return available; }
    // The call is counted and its options kept even when it is refused. A second listen() while
    // listening fails with no status, like an unavailable engine or refuseListen.
    bool listen(ListenOptions options) override
    {
        ++listenCalls;
        lastOptions = options;
        if (!available || refuseListen || m_listening)
            return false;
        m_listening = true;
        Q_EMIT statusChanged(QStringLiteral("listening"));
        return true;
    }
    // Every call is counted, but an idle stop() emits nothing. std::exchange empties heardSoFar,
    // so words pending from an earlier listening are delivered once at most.
    void stop() override
    {
        ++stopCalls;
        if (!m_listening)
            return;
        m_listening = false;
        Q_EMIT statusChanged(QStringLiteral("notListening"));
        if (!heardSoFar.isEmpty())
            Q_EMIT finalResult(std::exchange(heardSoFar, QString()));
        Q_EMIT statusChanged(QStringLiteral("done"));
    }
    void cancel() override
    {
        ++cancelCalls;
        // Cleared before the idle check, so words set up while not listening never reach a later
        // stop().
        heardSoFar.clear();
        if (!m_listening)
            return;
        m_listening = false;
        Q_EMIT statusChanged(QStringLiteral("notListening"));
        Q_EMIT statusChanged(QStringLiteral("done"));
    }
    bool isListening() const override { return m_listening; }

    // An utterance ended by its pause: listening ends and the words arrive.
    void hear(const QString &words)
    {
        // There is no check that listening was on, so a test may deliver words at any moment.
        // heardSoFar is left as it was.
        m_listening = false;
        Q_EMIT statusChanged(QStringLiteral("notListening"));
        Q_EMIT finalResult(words);
        Q_EMIT statusChanged(QStringLiteral("done"));
    }
    // Listening ran out with nothing said.
    void timeOut()
    {
        // The same status pair as hear() with no result between, matching a listening that heard
        // nothing.
        m_listening = false;
        Q_EMIT statusChanged(QStringLiteral("notListening"));
        Q_EMIT statusChanged(QStringLiteral("done"));
    }

    bool permission = true;
    bool available = true;
    bool refuseListen = false;
    // Words spoken but not yet ended by a pause: stop() delivers them, cancel() drops them.
    QString heardSoFar;
    int permissionRequests = 0;
    int initializeCalls = 0;
    int listenCalls = 0;
    int stopCalls = 0;
    int cancelCalls = 0;
    ListenOptions lastOptions;

private:
    bool m_listening = false;
};

// m_pending covers a speak() not yet ended by stop(), finish() or fail(). m_speaking turns true
// only after begin().
class FakeSpeechSynthesizer : public SpeechSynthesizer {
public:
    bool isAvailable() const override { return available; }
    void setLanguage(QString localeId) override { language = localeId; }
    void setRate(double value) override { rate = value; }
    void setPitch(double value) override { pitch = value; }
    void speak(QString text) override
    {
        spoken.append(text);
        m_pending = true;
        // With startAtOnce false the test calls begin() itself, so stop() or fail() can come
        // before started().
        if (startAtOnce)
            begin();
    }
    void stop() override
    {
        ++stopCalls;
        // stopped() follows only while a text is pending, whether or not the voice has begun.
        if (!m_pending)
            return;
        m_pending = false;
        m_speaking = false;
        Q_EMIT stopped();
    }
    bool isSpeaking() const override { return m_speaking; }

    void begin()
    {
        m_speaking = true;
        Q_EMIT started();
    }
    void finish()
    {
        m_pending = false;
        m_speaking = false;
        Q_EMIT finished();
    }
    void fail(const QString &message)
    {
        m_pending = false;
        m_speaking = false;
        Q_EMIT errorOccurred(message);
    }

    bool available = true;
    bool startAtOnce = true;
    QString language;
    // The -1 lies outside both documented scales, so a test can tell that setRate() or setPitch()
    // was never called.
    double rate = -1;
    double pitch = -1;
    QStringList spoken;
    int stopCalls = 0;

private:
    bool m_pending = false;
    bool m_speaking = false;
};

} // namespace orvane
