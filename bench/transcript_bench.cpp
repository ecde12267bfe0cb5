// A companion used daily: a being with 10,000 exchanges, woken from a
// development node. Prints how long the transcript takes to be ready once
// the wake's answer is here, against parsing the same answer alone, and how
// many message views live after scrolling the whole conversation from its
// end to its start.
#include "devnode.h"
#include "orvane_app.h"
#include "platform/memory/memory_platform.h"
#include "screen_samples.h"
#include "screens/session/session_screen.h"
#include "services/node/http_client.h"
#include "services/node/json_answer.h"
#include "services/node/orvane_node.h"
#include "services/wait_for.h"
#include "vault/crypto.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orvane;
using nlohmann::ordered_json;

namespace {

constexpr int kTurns = 10000;
constexpr int kRounds = 7;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int countDelegates(QQuickItem *list)
{
    QQuickItem *content = list->property("contentItem").value<QQuickItem *>();
    int alive = 0;
    for (QQuickItem *child : content->childItems())
        if (QByteArray(child->metaObject()->className()).startsWith("MessageBubble"))
            ++alive;
    return alive;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    OrvaneApp::configure(app);
    OrvaneApp::registerQmlModules();
    vault::initialize();

    QTemporaryDir dir;
    devnode::NodeConfig cfg;
    cfg.port = 0;
    cfg.dataDir = dir.path().toStdString();
    cfg.quiet = true;
    cfg.admin = true;
    cfg.wakeTurns = 0; // the whole conversation
    devnode::DevNode node(cfg);
    node.start();
    const QString base = QString::fromStdString(node.url());

    MemoryPlatform platform;
    OrvaneNode client(base, OrvaneIdentity::fromSeed(vault::SecretBytes(vault::randomBytes(32))), platform.platform());
    client.setCacheHintSink({});
    if (!orvane::waitFor(client.login())) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    const BeingSeed seed{QStringLiteral("Atlas"), QStringLiteral("A companion of many years."), 12, 12, 12};
    orvane::waitFor(client.create(QStringLiteral("atlas"), seed));
    const HttpResponse seeded = orvane::waitFor(
        HttpClient::post(QUrl(base + QStringLiteral("/admin/history")),
                         QByteArray(R"({"being_id":"atlas","turns":)") + QByteArray::number(kTurns) + "}",
                         {{"Content-Type", "application/json"}}, HttpLimits{60'000, 64 * 1024}));
    if (seeded.status != 200) {
        std::fprintf(stderr, "seeding the history failed (%d)\n", seeded.status);
        return 1;
    }

    // The wake's answer as it arrives, raw.
    ordered_json wakeBody;
    wakeBody["being_id"] = "atlas";
    wakeBody["vault_key"] = client.identity().vaultKeyHex(QStringLiteral("atlas")).toStdString();
    const HttpResponse woke = orvane::waitFor(
        client._post(QStringLiteral("/wake"), wakeBody, true, true, HttpLimits{120'000, 64 * 1024 * 1024}));
    if (woke.status != 200) {
        std::fprintf(stderr, "wake failed (%d)\n", woke.status);
        return 1;
    }
    const QByteArray body = woke.body;

    std::vector<double> parse, ready;
    TranscriptModel model;
    size_t rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        // The bare parse, with nothing checked.
        const ordered_json parsed = ordered_json::parse(body.constBegin(), body.constEnd());
        parse.push_back(double(t.nsecsElapsed()) / 1e6);

        // The bounded intake, the typed answer and the transcript.
        t.restart();
        const WakeAnswer answer = WakeAnswer::fromJson(parseAnswerObject(body));
        std::vector<ChatLine> lines = SessionScreen::historyLines(answer);
        rows = lines.size();
        model.reset(std::move(lines));
        ready.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double parseMs = median(parse), readyMs = median(ready);
    std::printf("wake answer: %.1f MiB, %zu messages\n", double(body.size()) / (1024.0 * 1024.0), rows);
    std::printf("transcript %d turns: ready %.1f ms, parse %.1f ms, ratio %.2f (goal <= 1.5)\n", kTurns, readyMs,
                parseMs, readyMs / parseMs);

    // The view: the same conversation on the session screen, scrolled from
    // its end to its start a screen at a time, as a reader would.
    OrvaneApp shell;
    shell.setPlatform(platform.platform());
    if (!shell.load())
        return 1;
    shell.window()->show();
    auto *screen = new SessionScreen(platform.platform(), client, QStringLiteral("atlas"), true, shell.navigator());
    // The screen wakes the being on the node as the app does, with the app's limits.
    shell.navigator()->setRoot(Route::Session, screen);
    for (int i = 0; i < 6000 && screen->waking(); ++i)
        QTest::qWait(20);
    if (screen->waking()) {
        std::fprintf(stderr, "the being did not wake: %s\n", qPrintable(screen->loadingText()));
        return 1;
    }
    QQuickItem *list = nullptr;
    for (int i = 0; i < 200 && !list; ++i) {
        QTest::qWait(20);
        list = findItemNamed(shell.window()->contentItem(), QStringLiteral("transcript"));
    }
    if (!list) {
        std::fprintf(stderr, "the transcript view did not load\n");
        return 1;
    }
    QTest::qWait(600); // the jumps to the end
    int most = countDelegates(list);
    const double step = list->height();
    for (int guard = 0; guard < 1000000; ++guard) {
        const double y = list->property("contentY").toDouble();
        const double top = list->property("originY").toDouble();
        if (y <= top + 0.5)
            break;
        list->setProperty("contentY", std::max(top, y - step));
        QCoreApplication::processEvents();
        most = std::max(most, countDelegates(list));
    }
    QTest::qWait(50);
    std::printf("delegates alive after scrolling end to start: %d (most at once: %d; messages: %d)\n",
                countDelegates(list), most, screen->transcript()->count());
    node.stop();
    return 0;
}
