/*
 * Offline speech recognition that sends 16 kHz mono Int16 audio, from the default microphone or
 * from a recorded buffer, to a SphinxDecoder whose calls all run on one worker thread. initialize
 * loads the model on the thread pool and starts that thread only if loading succeeded. begin opens
 * a session and bumps m_generation; audio chunks are then queued to the worker, and the decoder's
 * words come back as queued calls to onResult. A result is taken only while its generation still
 * matches and one is awaited, so cancel, a new session or destruction turns every pending answer
 * stale.
 */
#include "pocketsphinx_recognizer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

namespace orvane {

PocketSphinxRecognizer::PocketSphinxRecognizer(QString modelDir, QObject *parent)
    : SpeechRecognizer(parent), m_modelDir(std::move(modelDir))
{
    // The worker has no parent so that it can move to m_thread; the thread's finished signal
    // deletes it there.
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_limit.setSingleShot(true);
    // The decoder counts the listen limit in samples; this catches a device
    // that stops delivering audio altogether.
    connect(&m_limit, &QTimer::timeout, this, [this] { stop(); });
}

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    // Marks any result still queued for this object as stale before the thread is stopped.
    ++m_generation;
    stopAudio();
    // Without a loaded model the thread never ran, so finished never fires and the worker has to
    // be deleted here.
    if (!m_thread.isRunning()) {
        delete m_worker; // never started: no model, so nothing was decoded
        return;
    }
    // Waiting lets queued decoder calls end before m_decoder, a member, is destroyed after this
    // body.
    m_thread.quit();
    m_thread.wait();
}

QCoro::Task<bool> PocketSphinxRecognizer::requestPermission()
{
    // A desktop has no microphone permission to ask for: an input device is the permission.
    co_return !QMediaDevices::audioInputs().isEmpty();
}

QCoro::Task<bool> PocketSphinxRecognizer::initialize()
{
    if (m_initialized)
        co_return m_decoder != nullptr;
    // Set before the wait, so a second call during loading returns false instead of loading the
    // model twice.
    m_initialized = true;
    QPointer self = this;
    auto loading = QtConcurrent::run([dir = m_modelDir] { return SphinxDecoder::load(dir).release(); });
    SphinxDecoder *loaded = co_await loading;
    // The object went away while loading; nothing else owns the decoder, so it is freed here.
    if (!self) {
        delete loaded;
        co_return false;
    }
    m_decoder.reset(loaded);
    if (!m_decoder)
        Q_EMIT errorOccurred(QStringLiteral("the speech model could not be loaded"));
    else
        m_thread.start(); // the decoding thread, only once there is something to decode with
    co_return m_decoder != nullptr;
}

bool PocketSphinxRecognizer::begin(const ListenOptions &options)
{
    if (!m_decoder || m_listening)
        return false;
    ++m_generation;
    SphinxDecoder *decoder = m_decoder.get();
    QMetaObject::invokeMethod(
        m_worker, [decoder, pause = options.pauseFor, limit = options.listenFor] { decoder->begin(pause, limit); });
    m_listening = true;
    m_awaiting = true;
    // A 10 s listen gets a 12 s timer; the decoder's own sample count is meant to end the session
    // first.
    m_limit.start(options.listenFor + std::chrono::seconds(2));
    return true;
}

bool PocketSphinxRecognizer::listen(ListenOptions options)
{
    if (!m_decoder || m_listening)
        return false;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        Q_EMIT errorOccurred(QStringLiteral("no microphone"));
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(SphinxDecoder::kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        Q_EMIT errorOccurred(QStringLiteral("the microphone does not record 16 kHz mono"));
        return false;
    }
    // begin runs before the source is opened, so a failed open is undone through cancel.
    if (!begin(options))
        return false;
    m_source = new QAudioSource(device, format, this);
    m_input = m_source->start();
    if (!m_input) {
        Q_EMIT errorOccurred(QStringLiteral("the microphone could not be opened"));
        cancel();
        return false;
    }
    connect(m_input, &QIODevice::readyRead, this, [this] {
        if (m_input)
            sendToWorker(m_input->readAll());
    });
    Q_EMIT statusChanged(QStringLiteral("listening"));
    return true;
}

bool PocketSphinxRecognizer::listenTo(ListenOptions options, QByteArray samples)
{
    if (!begin(options))
        return false;
    Q_EMIT statusChanged(QStringLiteral("listening"));
    sendToWorker(std::move(samples));
    // Recorded audio ends: what follows is silence until the pause or the limit.
    const qint64 tail = qint64(options.pauseFor.count() + 500) * SphinxDecoder::kSampleRate / 1000;
    sendToWorker(QByteArray(int(tail * 2), '\0'));
    // Queued, so stop's finish reaches the worker after the feeds above.
    QMetaObject::invokeMethod(
        this, [this] { stop(); }, Qt::QueuedConnection);
    return true;
}

void PocketSphinxRecognizer::sendToWorker(QByteArray pcm)
{
    const quint64 generation = m_generation;
    SphinxDecoder *decoder = m_decoder.get();
    QPointer self = this;
    QMetaObject::invokeMethod(m_worker, [self, decoder, generation, pcm = std::move(pcm)] {
        // Two bytes per sample; an odd trailing byte is dropped.
        const std::span<const int16_t> samples(reinterpret_cast<const int16_t *>(pcm.constData()),
                                               size_t(pcm.size()) / 2);
        // Only when feed returns true are the words read with finish and posted back; false leaves
        // the session running.
        if (!decoder->feed(samples))
            return;
        const QString words = decoder->finish();
        if (self)
            QMetaObject::invokeMethod(self, [self, generation, words] {
                if (self)
                    self->onResult(generation, words);
            });
    });
}

void PocketSphinxRecognizer::stopAudio()
{
    m_limit.stop();
    if (m_source) {
        m_source->stop();
        m_source->deleteLater();
    }
    m_source = nullptr;
    m_input = nullptr;
}

void PocketSphinxRecognizer::stop()
{
    if (!m_listening)
        return;
    stopAudio();
    m_listening = false;
    Q_EMIT statusChanged(QStringLiteral("notListening"));
    // m_awaiting stays set, so the words finish returns for this generation are still delivered.
    const quint64 generation = m_generation;
    SphinxDecoder *decoder = m_decoder.get();
    QPointer self = this;
    QMetaObject::invokeMethod(m_worker, [self, decoder, generation] {
        const QString words = decoder->finish();
        if (self)
            QMetaObject::invokeMethod(self, [self, generation, words] {
                if (self)
                    self->onResult(generation, words);
            });
    });
}

void PocketSphinxRecognizer::cancel()
{
    if (!m_listening && !m_awaiting)
        return;
    const bool was = m_listening;
    // Bumping the generation drops every result the worker may still send for this session.
    ++m_generation;
    stopAudio();
    m_listening = false;
    m_awaiting = false;
    SphinxDecoder *decoder = m_decoder.get();
    QMetaObject::invokeMethod(m_worker, [decoder] { decoder->abandon(); });
    if (was)
        Q_EMIT statusChanged(QStringLiteral("notListening"));
    Q_EMIT statusChanged(QStringLiteral("done"));
}

void PocketSphinxRecognizer::onResult(quint64 generation, const QString &words)
{
    if (generation != m_generation || !m_awaiting)
        return;
    m_awaiting = false;
    // A session ended by the decoder still has its microphone open; it is closed here.
    if (m_listening) {
        stopAudio();
        m_listening = false;
        Q_EMIT statusChanged(QStringLiteral("notListening"));
    }
    // Empty words give no finalResult, but done is emitted either way.
    if (!words.isEmpty())
        Q_EMIT finalResult(words);
    Q_EMIT statusChanged(QStringLiteral("done"));
}

} // namespace orvane
