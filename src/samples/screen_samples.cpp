/*
 * Builds a catalogue of named screen samples. Each sample puts the app into one fixed state, such
 * as a root screen filled with sample data or a dialog, sheet or popup opened over it, using no
 * real network and no real account. SampleStage holds the app and an in-memory platform, and
 * starts one fake node on demand. The samples register canned answers on that node, path by path,
 * before they build the screen that will query it. A sample makes its screen the navigator's root,
 * then reaches QML-side actions by calling functions by name on the window or on a named item.
 * Those calls usually wait, either through `once` until the screen signals that its data arrived,
 * or through a short timer. ScreenSamples::all builds the static list a single time, and find and
 * names read that list.
 */
#include "screen_samples.h"

#include "fake_node/fake_node.h"
#include "orvane_app.h"
#include "sample_answers.h"
#include "screens/assets/assets_screen.h"
#include "screens/assets/media_sheet.h"
#include "screens/brain/brain_settings_screen.h"
#include "screens/brain/connect_screen.h"
#include "screens/browse/browse_screen.h"
#include "screens/create/create_screen.h"
#include "screens/hub/hub_screen.h"
#include "screens/login/login_screen.h"
#include "screens/map/network_map_screen.h"
#include "screens/peer/mesh_backup_screen.h"
#include "screens/server_list/server_list_screen.h"
#include "screens/session/session_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/share/share_screen.h"
#include "services/account/account_records.h"
#include "services/brain/brain_config.h"
#include "services/brain/provider_connection.h"
#include "services/files/image_catalog.h"
#include "services/mesh/mesh_map.h"
#include "services/mesh/node_directory.h"
#include "services/nudges/nudge_service.h"
#include "services/peer/peer_config.h"
#include "services/peer/peer_core.h"
#include "ui/image_view_provider.h"
#include "vault/shard.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QTimer>

namespace orvane {

// Keeps references to the app and the platform rather than copies, so both must outlive the stage
// and every setup function that is handed it.
SampleStage::SampleStage(OrvaneApp &app, MemoryPlatform &platform) : m_app(app), m_platform(platform) {}

// Defined here, where fake_node.h is included, so the owned fake node is destroyed with a complete
// type.
SampleStage::~SampleStage() = default;

// Starts the fake node lazily and returns that same node on every later call, so all samples run
// on a stage share one node and its registered answers.
fake::FakeNode &SampleStage::node()
{
    // The seeds are set only when the node is first created. Any sample that reaches the node
    // through this method, directly or via signedInNode, has them in place before a screen picks a
    // node.
    if (!m_node) {
        // The node listens on the fixed kNodePort. Its base() URL is what the seeds and every
        // signedInNode handle point at.
        m_node = std::make_unique<fake::FakeNode>(kNodePort);
        // The other two seeds keep their names and answer nothing: the
        // pick lands on the fake node, and no node running on this machine
        // (a development mesh on the build's seed ports) is asked.
        NodeDirectory::setSeeds({{QStringLiteral("orvane-us"), m_node->base()},
                                 {QStringLiteral("orvane-uk"), test::closedLoopbackUrl()},
                                 {QStringLiteral("orvane-east"), test::closedLoopbackUrl()}});
    }
    // The reference stays valid for the stage's lifetime, because the node is never replaced once
    // made.
    return *m_node;
}

// Calls the QML function showOnly on the window's root object by name through the meta-object
// system. That root must declare it with two variant parameters, which receive the page URL and
// its properties.
void SampleStage::show(const QUrl &page, const QVariantMap &properties)
{
    // The QVariant wrapping matches how QML functions receive untyped JavaScript arguments.
    QMetaObject::invokeMethod(window(), "showOnly", Q_ARG(QVariant, page), Q_ARG(QVariant, properties));
}

// Raises a toast through the window's QML `toast` function, where `err` selects the error look.
// Two calls in a row stack, which the "toast" sample relies on.
void SampleStage::toast(const QString &message, bool err)
{
    // Invoked synchronously on the GUI thread, so a second call made right after this one lands
    // after this toast exists.
    QMetaObject::invokeMethod(window(), "toast", Q_ARG(QVariant, message), Q_ARG(QVariant, err));
}

// Every QML call on the stage goes through this window, the app's single top-level window.
QQuickWindow *SampleStage::window() const
{
    return m_app.window();
}

// Depth-first, pre-order search by objectName: the root is checked first, then each child subtree
// in childItems() order. The first match wins, so two items with the same name resolve to the
// earlier one. `root` must not be null.
QQuickItem *findItemNamed(QQuickItem *root, const QString &objectName)
{
    // A match on the root ends the search before any child is visited.
    if (root->objectName() == objectName)
        return root;
    // Recurses into each child and stops at the first subtree that returns a non-null item.
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItemNamed(child, objectName))
            return found;
    // No item in this subtree carries the name. callPage treats this as a page that is not there
    // yet and does nothing.
    return nullptr;
}

namespace {

// Calls `then` the first time `sender` emits `signal` (a screen's load that
// has finished, a list that has arrived).
template <typename Sender, typename Signal, typename Then> void once(Sender *sender, Signal signal, Then then)
{
    // The connection lives on the heap and is shared with the lambda, so the slot can disconnect
    // itself. It is assigned only after connect returns, but the lambda reads it only when the
    // signal fires, and by then it is set.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(sender, signal, sender, [connection, then]() mutable {
        // Disconnecting before calling `then` means a re-emission caused inside `then` (a reload,
        // say) cannot run it a second time.
        QObject::disconnect(*connection);
        // The receiver context is `sender` itself, so if the sender is destroyed before emitting,
        // the connection goes with it and `then` never runs.
        then();
    });
}

// The login screen as the app's home, showing one form with sample state.
void showLogin(SampleStage &stage, LoginScreen::Mode mode, const std::function<void(LoginScreen &)> &fill = {},
               bool bioLockOn = false, bool hasBioStash = false, const QString &message = {}, bool busy = false)
{
    // Every sample that sets a root goes through this same navigator, so each one replaces
    // whatever root the previous sample left.
    Navigator *navigator = stage.app().navigator();
    // The _sample factory builds the screen straight into the given mode, with the lock flags,
    // status message and busy flag already set, instead of deriving them from a stored key.
    LoginScreen *screen =
        LoginScreen::_sample(stage.platform().platform(), navigator, mode, bioLockOn, hasBioStash, message, busy);
    // `fill` defaults to an empty std::function, and an empty one is skipped. The plain unlock and
    // migrate samples rely on that.
    if (fill)
        fill(*screen);
    // The form is filled before the screen becomes root, so it appears with its values already in
    // place and never shows an empty form first.
    navigator->setRoot(Route::Login, screen);
}

} // namespace

namespace {

// A fixed identity for the signed-in samples (its tag reads #…).
OrvaneIdentity sampleIdentity()
{
    // A 32-byte seed computed from its index alone, so every call yields the same identity. The
    // hub, settings, mesh backup and signed-in node handles therefore all agree on one key.
    QByteArray seed(32, '\0');
    for (int i = 0; i < seed.size(); ++i)
        seed[i] = char(0x5a ^ (i * 7));
    // The seed is wrapped as secret bytes before the identity is derived from it.
    return OrvaneIdentity::fromSeed(vault::SecretBytes(seed));
}

// What the secure store holds as the account's nickname.
void saveNickname(SampleStage &stage, const QString &nickname)
{
    // saveHandle is a coroutine task, and it writes to the in-memory platform's secure store.
    auto saving = AccountRecords::saveHandle(stage.platform().secureStore, nickname);
    // waitFor drives an event loop until the save completes, so the screen built right after this
    // can already read the nickname.
    QCoro::waitFor(saving);
}

// The hub as it opens: it picks the fake node (the one seed that answers),
// signs in there and lists three beings; the nickname is on the device.
void showHub(SampleStage &stage)
{
    // The nickname is stored before the hub is built, so the hub finds it on the device when it
    // opens.
    saveNickname(stage, QStringLiteral("nova"));
    // The /beings answer is registered before the hub exists, so any request the hub makes on
    // creation finds it. Calling node() here also sets the seeds the hub picks from.
    stage.node().answer(QStringLiteral("/beings"), sample_answers::hubBeings);
    Navigator *navigator = stage.app().navigator();
    // The screen is made with raw new and handed to setRoot; nothing here keeps the pointer.
    auto *hub = new HubScreen(stage.platform().platform(), sampleIdentity(), navigator);
    navigator->setRoot(Route::Hub, hub);
}

// The server list over five measured nodes, no network.
void showServers(SampleStage &stage)
{
    // Builds one probe from a URL, an optional latency in ms, an optional load, a region and a
    // city. The sixth field is always left empty, and a nullopt stands for a measurement the list
    // shows as missing.
    auto probe = [](QString url, std::optional<qint64> ms, std::optional<double> load, QString region, QString city) {
        return NodeProbe{url, ms, load, region, city, QString()};
    };
    // Injects finished probe results directly, so the list shows five measured nodes without
    // probing anything. The fourth has no load; the fifth has no latency, load, region or city.
    NodeDirectory::_setProbes({
        probe(QStringLiteral("https://orvane-us.greyloft.net"), 42, 23.0, QStringLiteral("us-east"),
              QStringLiteral("Ashburn")),
        probe(QStringLiteral("https://orvane-uk.greyloft.net"), 118, 57.4, QStringLiteral("eu-west"),
              QStringLiteral("London")),
        probe(QStringLiteral("https://node.kestrel.io"), 87, 91.0, QStringLiteral("eu-central"),
              QStringLiteral("Frankfurt")),
        probe(QStringLiteral("https://orvane-east.greyloft.net"), 203, std::nullopt, QStringLiteral("ap-south"),
              QString()),
        probe(QStringLiteral("https://tidepool.example.org"), std::nullopt, std::nullopt, QString(), QString()),
    });
    // The first URL passed below is the node in use, which the list highlights. It matches the
    // first probe.
    Navigator *navigator = stage.app().navigator();
    // The callback is a coroutine that yields nullopt for any input, so the screen never gets a
    // value back from it.
    auto *screen = new ServerListScreen(
        stage.platform().platform(), QStringLiteral("https://orvane-us.greyloft.net"),
        [](std::optional<QString>) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, navigator);
    // Marks a URL as verified when it contains the given substring. Three of the five probe URLs
    // match and two do not, so both looks appear.
    screen->_setVerifiedTest([](const QString &url) { return url.contains(QLatin1String("greyloft")); });
    // Loads the sample data before the screen becomes root, so it opens with its rows already in
    // place.
    screen->_loadSample();
    navigator->setRoot(Route::ServerList, screen);
}

} // namespace

namespace {

// The sample identity's handle on the fake node, as the hub hands it to
// the screens it opens.
OrvaneNode signedInNode(SampleStage &stage)
{
    // Builds a fresh handle on each call, pointing at the fake node's base URL and signed with the
    // fixed sample identity. Because it goes through node(), it also starts the fake node when no
    // sample has done so yet.
    return OrvaneNode(stage.node().base(), sampleIdentity(), stage.platform().platform());
}

// Returns the screen so callers can hook its signals; browse-being waits on cellsChanged this way.
BrowseScreen *showBrowse(SampleStage &stage, bool grouped, bool empty = false)
{
    // With `empty`, /public answers an empty list, so the browse-empty sample shows a node without
    // public beings.
    stage.node().answer(QStringLiteral("/public"),
                        empty ? sample_answers::noPublicBeings : sample_answers::publicBeings);
    // The single record the card in browse-being opens. The id must match the one passed to view()
    // there.
    stage.node().answer(QStringLiteral("/public/wren"), sample_answers::wrenRecord);
    Navigator *navigator = stage.app().navigator();
    auto *screen = new BrowseScreen(signedInNode(stage), navigator);
    // The grouping mode is set before the screen becomes root, so the grid first appears in that
    // mode.
    screen->setGrouped(grouped);
    navigator->setRoot(Route::Browse, screen);
    return screen;
}

// Fills the new-being form through its setters, with no node requests. Warmth 15 and openness 8
// are the two values the description calls moved.
void showCreate(SampleStage &stage)
{
    Navigator *navigator = stage.app().navigator();
    auto *screen = new CreateScreen(signedInNode(stage), navigator);
    // The id is "atlas", the same id the session, share and assets samples use.
    screen->setBeingId(QStringLiteral("atlas"));
    screen->setName(QStringLiteral("Atlas"));
    screen->setCoreIdentity(QStringLiteral("I am Atlas — a patient cartographer of ideas. I keep the map of what we "
                                           "have learned together and never pretend a blank is charted."));
    screen->setWarmth(15);
    screen->setOpenness(8);
    navigator->setRoot(Route::Create, screen);
}

// A picture for the sample transcript, painted here so the samples need
// no network: a dusk sky over hills, or a sea, in the given tones.
QByteArray samplePicture(QColor sky, QColor ground, bool sun)
{
    // A 640 × 400 canvas. Every coordinate below is an absolute pixel in that space.
    QImage image(640, 400, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Vertical gradient from y 0 to y 400. The top gets `sky` darkened by darker(180), about 1/1.8
    // of its brightness, and it brightens to `sky` itself at the bottom.
    QLinearGradient air(0, 0, 0, 400);
    air.setColorAt(0, sky.darker(180));
    air.setColorAt(1, sky);
    // The gradient fills the whole image first, so the sun and hills are drawn over it.
    p.fillRect(image.rect(), air);
    if (sun) {
        // A radial glow centred at (430, 230) with radius 90. It is opaque at the centre and fades
        // to fully transparent at the rim, so the sun has no hard edge.
        QRadialGradient glow(QPointF(430, 230), 90);
        glow.setColorAt(0, QColor(255, 214, 140));
        glow.setColorAt(1, QColor(255, 214, 140, 0));
        p.setBrush(glow);
        // With no pen, only the gradient brush paints, leaving no outline around the circle.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(430, 230), 90, 90);
    }
    // The hills are drawn after the sun. The glow reaches down to y 320 and the ridge lies between
    // about y 250 and 300, so the hills cover the sun's lower part, like a sun going down behind
    // them.
    QPainterPath hills;
    // The path starts at the bottom-left corner and climbs the left edge to y 300. Two cubic
    // curves then run to the right edge at y 290, and the path drops to the bottom-right. fillPath
    // closes it along the bottom edge.
    hills.moveTo(0, 400);
    hills.lineTo(0, 300);
    hills.cubicTo(160, 230, 260, 330, 400, 280);
    hills.cubicTo(500, 250, 580, 270, 640, 290);
    hills.lineTo(640, 400);
    p.fillPath(hills, ground);
    // Ends painting before the image is encoded, so every stroke is in the image that gets saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The PNG is written into `bytes` in memory. The result of save is not checked, so a failed
    // encode returns an empty array.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Used only as keys: the painted pictures are put into the image cache under these URLs, and the
// catalog entries carry the same strings, so the views find them in the cache.
const QString kFoxPicture = QStringLiteral("https://gen.pollinations.ai/image/a-red-fox-at-dawn");
const QString kSeaPicture = QStringLiteral("https://gen.pollinations.ai/image/the-sea-at-night");

// What the node and the device hold for a session sample.
struct SessionState {
    // A message is on its way and the being has not answered yet.
    bool busy = false;
    // Open proposals, as the menu counts them.
    bool pending = true;
    // The time capsule's opening date, as being_info gives it.
    bool sealed = false;
    // Two pictures of the conversation are kept on the device.
    bool pictures = true;
};

// The session of Atlas: the node wakes it with two earlier exchanges and
// its info, the device holds the conversation's two pictures (the first
// starred), and `awake` runs once the wake has landed. The sample's
// pictures are painted into the image cache, so nothing is fetched.
SessionScreen *showSession(SampleStage &stage, SessionState state = {}, std::function<void(SessionScreen *)> awake = {})
{
    // The image provider is looked up by its registered name and cast. When none is registered, or
    // it is of another type, the pictures are not cached and the sample still runs.
    if (auto *provider = dynamic_cast<ImageViewProvider *>(
            stage.app().engine().imageProvider(QString::fromLatin1(ImageViewProvider::kName)))) {
        // The fox picture gets a warm sky, a dark ground and the sun. The sea picture below gets a
        // blue sky, a darker ground and no sun.
        provider->cache()->put(kFoxPicture, samplePicture(QColor(0xF9, 0x73, 0x16), QColor(0x1F, 0x29, 0x37), true));
        provider->cache()->put(kSeaPicture, samplePicture(QColor(0x1E, 0x3A, 0x8A), QColor(0x0B, 0x12, 0x20), false));
    }
    const QString id = QStringLiteral("atlas");
    // The catalog lives in the platform's preferences under the being id. Without `pictures`, the
    // conversation has no kept pictures, which the voice samples use.
    if (state.pictures) {
        const PreferenceStorePtr prefs = stage.platform().platform().preferences;
        // The fox entry is added first, so it is the one the star is set on.
        const QList<ImageEntry> fox =
            ImageCatalog::add(prefs, id, {kFoxPicture}, QStringLiteral("dawn on the coast road"));
        ImageCatalog::add(prefs, id, {kSeaPicture}, QStringLiteral("the sea at night"));
        // The first entry in the list add returned gets the star. If the list is empty, nothing is
        // starred and the rest still runs.
        if (!fox.isEmpty())
            ImageCatalog::setStar(prefs, id, fox.first().id, true);
    }
    // Every answer the session will ask for is registered before the screen is constructed: wake,
    // info, proposals, versions and leave.
    fake::FakeNode &node = stage.node();
    node.answer(QStringLiteral("/wake"), sample_answers::atlasWake);
    // The sealed info carries a time capsule opening date, for the time-capsule and date-picker
    // samples.
    node.answer(QStringLiteral("/being_info"),
                state.sealed ? sample_answers::atlasSealedInfo : sample_answers::atlasInfo);
    node.answer(QStringLiteral("/pr/list"),
                state.pending ? sample_answers::threeProposals : sample_answers::noProposals);
    node.answer(QStringLiteral("/history"), sample_answers::atlasVersions);
    // /leave answers an empty JSON object, so leaving the session gets a reply instead of an
    // unanswered request.
    node.answer(QStringLiteral("/leave"), "{}");
    // A held /talk never answers, so a message sent with `busy` set leaves the screen waiting on
    // the being.
    if (state.busy)
        node.hold(QStringLiteral("/talk"));
    Navigator *navigator = stage.app().navigator();
    // The being id passed here is the same one used for the catalog entries above.
    auto *screen = new SessionScreen(stage.platform().platform(), signedInNode(stage), id, true, navigator);
    // Runs once, after the first info arrives: the wake has landed, so dialogs and menus have a
    // loaded session to act on. `busy` and `awake` are captured by value, so they outlive this
    // call.
    once(screen, &SessionScreen::infoChanged, [screen, busy = state.busy, awake] {
        // The message is sent only after the wake. Since /talk is held, it stays unanswered and
        // the screen shows the being answering.
        if (busy)
            screen->send(QStringLiteral("Which of the two would you paint first?"));
        if (awake)
            awake(screen);
    });
    // The screen becomes root after the once hook is in place, so it cannot emit infoChanged
    // unobserved.
    navigator->setRoot(Route::Session, screen);
    return screen;
}

// The session while the node has not answered the wake, or after it
// refused it with `error`.
SessionScreen *showWaking(SampleStage &stage, const QByteArray &error)
{
    // An empty `error` holds /wake, so the spinner stays up. Any other body is returned with HTTP
    // 503 and shown as the node's error.
    if (error.isEmpty())
        stage.node().hold(QStringLiteral("/wake"));
    else
        stage.node().answer(QStringLiteral("/wake"), error, 503);
    Navigator *navigator = stage.app().navigator();
    // Built without the other session answers, so the screen never gets past the wake step.
    auto *screen =
        new SessionScreen(stage.platform().platform(), signedInNode(stage), QStringLiteral("atlas"), true, navigator);
    navigator->setRoot(Route::Session, screen);
    return screen;
}

// Calls a function of a page of the stage (defined below).
void callPage(SampleStage &stage, const char *objectName, const char *function, QVariant argument = {});

// The voice drawer over Atlas's session: the mic turned on, listening
// hands-free, with the conversation's pictures or none; or on a machine
// whose speech recognition does not start.
void showVoice(SampleStage &stage, bool pictures, bool noRecognizer)
{
    // Set before the session is built, so the voice panel sees whether recognition can start when
    // it is created.
    stage.platform().speechRecognizer->available = !noRecognizer;
    // Proposals are turned off so no pending chip competes with the drawer. `pictures` decides
    // whether the drawer's pager has anything to show.
    showSession(stage, {.pending = false, .pictures = pictures}, [&stage, noRecognizer](SessionScreen *screen) {
        screen->openVoice();
        // The mic is switched on only when the panel exists and recognition is available. In
        // voice-no-stt it stays off, so the drawer shows the unavailable state.
        if (VoicePanel *panel = screen->voicePanel(); panel && !noRecognizer)
            panel->toggleMic();
        // The QML drawer is opened through callPage, which waits 100 ms so the page has laid
        // itself out first.
        callPage(stage, "sessionPage", "openVoiceDrawer");
    });
}

// The share page of a being: two people who have access already, and a
// key pasted over two lines with a month of access and auto-accept on.
ShareScreen *showShare(SampleStage &stage)
{
    // The info lists the two people who already have access. The grants are read from it once the
    // screen loads.
    stage.node().answer(QStringLiteral("/being_info"), sample_answers::sharedInfo);
    Navigator *navigator = stage.app().navigator();
    auto *screen =
        new ShareScreen(stage.platform().platform(), signedInNode(stage), QStringLiteral("atlas"), navigator);
    // The key is pasted as two lines, so the sample shows how the field handles a multi-line
    // paste.
    screen->setKeyText(QStringLiteral("7c41e09a5d2b8f36c0a9d417e5b3f2086d9c1a4e\n7b05f3c28e6d9a14b7c0e2f5"));
    // Thirty days of access, the "month" in the description.
    screen->setTtlDays(30);
    screen->setAutoAccept(true);
    navigator->setRoot(Route::Share, screen);
    return screen;
}

// The brain settings: Pollinations with a key saved on the device (shown
// hidden) and a model picked.
void showBrain(SampleStage &stage)
{
    // Provider, key and model go to the secure store, which the brain settings screen reads.
    auto saving = BrainConfig::save(stage.platform().secureStore, QStringLiteral("pollinations"),
                                    QStringLiteral("sk_0a1b2c3d4e5f6a7b8c9d"), QStringLiteral("openai-large"));
    // The save is awaited before the screen exists, so the screen opens with the saved key, shown
    // hidden, and the model already selected.
    QCoro::waitFor(saving);
    Navigator *navigator = stage.app().navigator();
    auto *screen = new BrainSettingsScreen(stage.platform().platform(), navigator);
    navigator->setRoot(Route::BrainSettings, screen);
}

// The connection page once its button is pressed: the browser is out (the
// fake opener says it opened) and the page waits for the key.
void showBrainConnect(SampleStage &stage)
{
    // The flow as a build with both connection values shows it (the default
    // build has no application key and offers no connection).
    setProviderConnectionForTests(providerAuthorizePage(), QStringLiteral("pk_sample_app_key00"));
    // Both connection values are set before the screen is made, so it offers the connection flow.
    Navigator *navigator = stage.app().navigator();
    auto *screen = new ConnectScreen(stage.platform().platform(), navigator);
    navigator->setRoot(Route::Connect, screen);
    // start() is called after the screen becomes root and stands in for pressing the button. The
    // fake opener reports success, so the page moves to waiting for the key.
    screen->start();
}

// The network map as a desktop sees it (a landscape window): the node's
// map of access nodes, storage nodes and peers around the world, some
// sharing a city; with `selected`, the London node's card once it is loaded.
void showNetworkMap(SampleStage &stage, bool selected)
{
    // The map data is registered before the screen asks for it.
    stage.node().answer(QStringLiteral("/mesh/map"), sample_answers::meshMap);
    // A 1280 × 720 window gives the landscape layout the desktop map uses.
    stage.window()->resize(1280, 720);
    Navigator *navigator = stage.app().navigator();
    auto *screen = new NetworkMapScreen(navigator);
    // select(1) runs only after loadFinished, because before that there are no entries to select.
    // Index 1 is the entry whose card the map-selected sample shows.
    if (selected)
        once(screen, &NetworkMapScreen::loadFinished, [screen] { screen->select(1); });
    navigator->setRoot(Route::NetworkMap, screen);
}

// The mesh backup screen of the sample identity. Running: the peer has
// reported its line and twelve shards of 256 KiB lie in its directory.
void showMeshBackup(SampleStage &stage, bool running)
{
    // The same fixed identity as the hub and settings. Its public key decides which shard
    // directory the peer uses.
    const OrvaneIdentity identity = sampleIdentity();
    if (running) {
        // The directory is found from the documents path and the local peer id derived from the
        // identity's public key, so it is the one the screen counts.
        const QString dir =
            vault::shardDir(stage.platform().paths->documentsDir(), PeerCore::localPeerId(identity.pubHex()));
        // mkpath creates any missing parents, and it is harmless when the directory already
        // exists.
        QDir().mkpath(dir);
        // Each shard is 256 KiB of one repeated byte. Twelve of them make 12 × 256 KiB = 3 MiB,
        // the 3 in the status line below.
        const QByteArray bytes(256 * 1024, '\x5a');
        // Indices 0 to 11 under one shared prefix, so all twelve belong to the same set.
        for (int i = 0; i < 12; ++i)
            vault::writeShardFile(vault::shardFilePath(dir, QStringLiteral("b7f3c1"), i), bytes);
        // The peer service is marked running and given its status line directly, since no real
        // peer is started.
        stage.platform().peerService->setRunning(true);
        stage.platform().peerService->setStatus(QStringLiteral("holding 12 shards (3 / 1024 MB)"));
    }
    // The qint64 cast makes the multiplication 64-bit: 2048 × 1048576 = 2147483648, one past the
    // 32-bit int maximum, which int arithmetic would overflow. This is the 2 GB cap, and it is set
    // in both variants.
    stage.platform().preferences->setInt(PeerConfig::maxBytesKey, qint64(2048) * 1048576);
    Navigator *navigator = stage.app().navigator();
    // The peer node is derived from the "orvane-uk" seed name, with an empty second argument.
    auto *screen = new MeshBackupScreen(stage.platform().platform(), identity,
                                        SettingsScreen::peerNodeFor(QStringLiteral("orvane-uk"), QString()), navigator);
    navigator->setRoot(Route::MeshBackup, screen);
}

// The files page of Atlas, as its owner or as someone else sees it: the
// node lists the files and resources (and, to the owner, two proposals);
// two drafts wait on the device.
AssetsScreen *showAssets(SampleStage &stage, bool owner)
{
    // The drafts are stored in preferences under the being id before the screen is built, so it
    // lists them at once.
    const QString id = QStringLiteral("atlas");
    DraftStore::put(*stage.platform().preferences, id, QStringLiteral("notes/route-ideas.md"),
                    QStringLiteral("Coast road first, then inland through the hills.\nStop at the lighthouse."));
    DraftStore::put(*stage.platform().preferences, id, QStringLiteral("letter-to-mira.txt"),
                    QStringLiteral("Dear Mira, the maps are ready."));
    // The file list and the proposals are served from the fake node. A non-owner screen receives
    // the same answers and chooses what to show.
    stage.node().answer(QStringLiteral("/being_info"), sample_answers::atlasFiles);
    stage.node().answer(QStringLiteral("/pr/list"), sample_answers::atlasProposals);
    Navigator *navigator = stage.app().navigator();
    // `owner` is the only difference between the owner and non-owner samples.
    auto *screen = new AssetsScreen(stage.platform().platform(), signedInNode(stage), id, owner,
                                    QStringLiteral("Atlas"), navigator);
    // The avatar's URL comes from the screen, so it can only be cached after construction. It
    // reuses the painted fox picture, so no image is fetched.
    if (auto *provider = dynamic_cast<ImageViewProvider *>(
            stage.app().engine().imageProvider(QString::fromLatin1(ImageViewProvider::kName))))
        provider->cache()->put(screen->avatar()->url(),
                               samplePicture(QColor(0xF9, 0x73, 0x16), QColor(0x1F, 0x29, 0x37), true));
    // The screen becomes root after its avatar is cached, so the picture is already there when the
    // view first asks for it.
    navigator->setRoot(Route::Assets, screen);
    return screen;
}

// The files page with `path` opened from the list once it is loaded.
AssetsScreen *showAssetsOpening(SampleStage &stage, const QString &path)
{
    // Opening a file is an owner action in these samples, so the owner view is used.
    AssetsScreen *screen = showAssets(stage, true);
    // The controller pointer is taken before the hook, so the lambda needs only the controller and
    // the path.
    FilesController *files = screen->files();
    // openFile waits for loadFinished, because before that the path is not yet in the list.
    once(screen, &AssetsScreen::loadFinished, [files, path] { files->openFile(path); });
    return screen;
}

// The settings of the sample identity, connected to orvane-uk, on a device
// without a fingerprint or PIN prompt; the nickname is on the device.
SettingsScreen *showSettings(SampleStage &stage)
{
    // Without local auth support, the fingerprint or PIN option is absent from the security
    // section.
    stage.platform().localAuth->supported = false;
    // The nickname is saved and awaited before the screen reads it.
    saveNickname(stage, QStringLiteral("mira"));
    Navigator *navigator = stage.app().navigator();
    // Connected to the "orvane-uk" seed by name, with an empty second string.
    auto *screen = new SettingsScreen(stage.platform().platform(), sampleIdentity(), QStringLiteral("orvane-uk"),
                                      QString(), navigator);
    navigator->setRoot(Route::Settings, screen);
    return screen;
}

// Calls a function of the page on top of the stack.
void callPage(SampleStage &stage, const char *objectName, const char *function, QVariant argument)
{
    // Once the page has laid itself out.
    QPointer<QQuickWindow> window = stage.window();
    // The 100 ms wait lets the page lay itself out. The window is the timer's context, so a window
    // destroyed before then cancels the call. `name` is converted now, while `objectName` is still
    // valid.
    QTimer::singleShot(100, window, [window, name = QString::fromLatin1(objectName), function, argument] {
        // The page is found by objectName from the window's content item, so QML pages must set
        // the same objectName the samples pass, such as "sessionPage".
        QQuickItem *page = findItemNamed(window->contentItem(), name);
        // A page that is not found within 100 ms is skipped without a call or a warning.
        if (!page)
            return;
        // An invalid QVariant, the default, calls the function with no arguments. Any other value
        // is passed as one variant argument.
        if (argument.isValid())
            QMetaObject::invokeMethod(page, function, Q_ARG(QVariant, argument));
        else
            QMetaObject::invokeMethod(page, function);
    });
}

// One of the shared building blocks, declared in `qml` (Orvane.Ui is
// imported), shown over the hub; `open` is called when it is a popup.
void showPart(SampleStage &stage, const QByteArray &qml, const char *open = "open")
{
    // The hub is shown first, so every part appears over a signed-in home. part-menu calls this
    // twice, and the hub is set up again each time.
    showHub(stage);
    // The component is created on the app's engine, so the Orvane.Ui import resolves to the app's
    // own module.
    QQmlComponent component(&stage.app().engine());
    // The import lines are prepended to the caller's QML. The empty base URL means the QML cannot
    // load relative files.
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Orvane.Ui\n" + qml, QUrl());
    QObject *part = component.create();
    // A part that fails to compile or create logs its errors and is left out, while the hub stays
    // on screen.
    if (!part) {
        qWarning("%s", qPrintable(component.errorString()));
        return;
    }
    // The window becomes the part's QObject parent, so the part is deleted with the window.
    part->setParent(stage.window());
    // A visual item is simply placed into the window's content, and `open` is not called for it.
    if (auto *item = qobject_cast<QQuickItem *>(part)) {
        item->setParentItem(stage.window()->contentItem());
        return;
    }
    // For a non-item such as a popup, the QML `parent` property gives it an item to show over.
    // Then the function named by `open` is called by name.
    part->setProperty("parent", QVariant::fromValue(stage.window()->contentItem()));
    QMetaObject::invokeMethod(part, open);
}

// The app's own file dialog (as it shows where the desktop draws none) over
// the hub, in a folder of sample files made for it.
void showFileDialog(SampleStage &stage, bool saving)
{
    // A fixed folder under the temp directory, so every run of the sample writes to the same
    // place.
    const QString dir = QDir::temp().filePath(QStringLiteral("orvane-sample-files"));
    // The folder from the previous run is removed, so the dialog shows exactly the files made
    // below.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    // Three subfolders, so the dialog lists folders as well as files.
    for (const char *folder : {"Documents", "Pictures", "Screenshots 2026"})
        QDir(dir).mkdir(QString::fromLatin1(folder));
    // Each entry is a file name and a size in bytes. Sizes from 911 to 1482003 exercise the
    // dialog's size formatting.
    const std::pair<const char *, int> files[] = {
        {"atlas-avatar.png", 48'211},     {"coast road at dusk.jpg", 1'482'003},
        {"export-2026-11-02.txt", 2'310}, {"notes for the long road.txt", 911},
        {"orvane-backup.txt", 1'204},     {"sketch 10.png", 96'000},
        {"sketch 9.png", 88'120},
    };
    for (const auto &[name, size] : files) {
        QFile file(QDir(dir).filePath(QString::fromLatin1(name)));
        // Files are filled with zeros up to their size, so the dialog reports the intended size. A
        // file that cannot be opened is skipped.
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(size, '\0'));
    }
    // The folder is given as an encoded file URL, which is spliced into the QML text as the
    // currentFolder string.
    const QByteArray folder = QUrl::fromLocalFile(dir).toEncoded();
    // Each raw QML string ends inside `currentFolder: "`, so adding the folder and `" }` closes
    // both the string and the FileChooser. The 50 ms Timer opens the chooser after it has been
    // created.
    showPart(stage, QByteArray(saving ? R"qml(FileChooser {
                 id: chooser; forceOwn: true; saving: true; defaultSuffix: "txt"
                 title: "Save the encrypted backup"; nameFilters: ["Text files (*.txt)"]
                 Timer { running: true; interval: 50; onTriggered: chooser.open() }
                 currentFolder: ")qml"
                                      : R"qml(FileChooser {
                 id: chooser; forceOwn: true
                 title: "Choose a picture"; nameFilters: ["Images (*.jpg *.jpeg *.png)", "All files (*)"]
                 Timer { running: true; interval: 50; onTriggered: chooser.open() }
                 currentFolder: ")qml") +
                        folder + "\" }");
}

// The media player sheet over the files page: the file is opened from the
// list and read from the node, and the sheet's view starts the in-memory
// platform's fake player, which is then made to report a loaded file at
// `positionMs` of `durationMs` (and a picture of `videoSize` for video).
void showMediaSheet(SampleStage &stage, const QString &path, qint64 durationMs, qint64 positionMs, bool playing,
                    QSize videoSize = {})
{
    // Every read answers 2048 zero bytes base64-encoded under "content", so opening the media file
    // succeeds without real media.
    stage.node().answer(QStringLiteral("/file_read"),
                        R"({"enc":"b64","content":")" + QByteArray(2048, '\0').toBase64() + R"("})");
    // The media file is opened from the assets list once it has loaded.
    FilesController *files = showAssetsOpening(stage, path)->files();
    // Waits for the first media change, which the sheet's opening causes. The in-memory platform's
    // list of created players is captured, so the player the view starts can be reached.
    once(files, &FilesController::mediaChanged,
         [made = stage.platform().mediaPlayers, files, durationMs, positionMs, playing, videoSize] {
             // Once the sheet has risen and its view has started the player.
             QTimer::singleShot(100, files, [made, files, durationMs, positionMs, playing, videoSize] {
                 // No player has been made, or the media has gone, by the time the timer fires;
                 // the sheet is left as it is.
                 if (made->isEmpty() || !files->media())
                     return;
                 // The newest player is taken, since it is the one the sheet's view just started.
                 FakeMediaPlayer &player = *made->last();
                 // For audio, videoSize is an empty QSize. media-video passes 1280 × 720, a 16:9
                 // picture.
                 player.finishLoading(durationMs, videoSize);
                 // Moves the player to the sample position, such as 72000 ms, which shows as 1:12
                 // of 207000 ms, or 3:27.
                 player.tick(positionMs);
                 // With `playing` false, the media is toggled once, so the video sample ends
                 // paused at 42000 ms, 0:42 of 125000 ms, 2:05.
                 if (!playing)
                     files->media()->toggle();
             });
         });
}

} // namespace

// Each entry holds a name, a description, a setup function, and for some an extra number of
// milliseconds. "home" has a null setup and shows the first screen as it starts.
const QList<ScreenSample> &ScreenSamples::all()
{
    // A function-local static, so the list is built once, on the first call, and stays for the
    // life of the program. find can therefore return pointers into it.
    static const QList<ScreenSample> samples{
        {QStringLiteral("home"), QStringLiteral("the first screen: title and tagline"), nullptr},
        {QStringLiteral("toast"),
         QStringLiteral("the first screen with a normal toast and, a moment later, an error toast on top of it"),
         [](SampleStage &stage) {
             // The normal toast goes first, so the error toast raised right after it lands on top.
             stage.toast(QStringLiteral("Password changed"));
             stage.toast(QStringLiteral("Exception: Wrong password — the bundle did not open"), true);
         },
         // Past the 250 ms fade-in.
         600},
        {QStringLiteral("toast-normal"), QStringLiteral("the normal toast look with a message long enough to wrap"),
         [](SampleStage &stage) {
             stage.toast(QStringLiteral("Copied your public key to the clipboard — paste it wherever you share it"));
         },
         600},
        {QStringLiteral("login-signup"), QStringLiteral("first start: the create-account form, half filled in"),
         [](SampleStage &stage) {
             // The signup form is half filled in: nickname and password are set, the rest is left
             // empty.
             showLogin(stage, LoginScreen::Signup, [](LoginScreen &s) {
                 s.setNickname(QStringLiteral("nova"));
                 s.setPassword(QStringLiteral("sample-password"));
             });
         }},
        {QStringLiteral("login-unlock"),
         QStringLiteral("a sealed key on this device: \"Welcome back\" with the password"),
         [](SampleStage &stage) { showLogin(stage, LoginScreen::Unlock); }},
        {QStringLiteral("login-busy"), QStringLiteral("unlocking: the button's spinner and the status line"),
         [](SampleStage &stage) {
             // The two false flags leave the lock options off. The message with busy set to true
             // shows the spinner and the status line.
             showLogin(
                 stage, LoginScreen::Unlock, [](LoginScreen &s) { s.setPassword(QStringLiteral("sample-password")); },
                 false, false, QStringLiteral("Unlocking…"), true);
         },
         800},
        {QStringLiteral("login-unlock-fingerprint"),
         QStringLiteral("the app lock on: \"Welcome back\" with the fingerprint button"),
         [](SampleStage &stage) { showLogin(stage, LoginScreen::Unlock, {}, true, true); }},
        {QStringLiteral("login-migrate"), QStringLiteral("an unsealed legacy key: the secure form"),
         [](SampleStage &stage) { showLogin(stage, LoginScreen::Migrate); }},
        {QStringLiteral("login-restore"), QStringLiteral("sign in from the mesh by nickname, after a refused attempt"),
         [](SampleStage &stage) {
             // The refusal message is passed to the form and raised as an error toast too, so both
             // places show it.
             showLogin(
                 stage, LoginScreen::Restore,
                 [](LoginScreen &s) {
                     s.setNickname(QStringLiteral("mira"));
                     s.setPassword(QStringLiteral("sample-password"));
                 },
                 false, false, QStringLiteral("No account named \"mira\" on any reachable node"));
             stage.toast(QStringLiteral("No account named \"mira\" on any reachable node"), true);
         },
         600},
        {QStringLiteral("login-replace"),
         QStringLiteral("sign in from the mesh: asking before an identity no node holds is replaced"),
         [](SampleStage &stage) {
             showLogin(stage, LoginScreen::Restore, [](LoginScreen &s) {
                 s.setNickname(QStringLiteral("mira"));
                 s.setPassword(QStringLiteral("sample-password"));
                 // The replace prompt is raised inside `fill`, so it is already open when the
                 // screen becomes root.
                 s.restoreForm()->_askReplaceSample(sampleIdentity());
             });
         }},
        {QStringLiteral("login-import"), QStringLiteral("move from another device: a pasted export payload"),
         [](SampleStage &stage) {
             showLogin(stage, LoginScreen::Import, [](LoginScreen &s) {
                 // A fixed export string is pasted as it is, so the import form shows a payload
                 // that looks real.
                 s.setImportText(QStringLiteral(
                     "ORVANE-EXPORT-v1:eyJfb3J2YW5lX2V4cG9ydCI6MSwiZGF0YSI6eyJvcnZhbmVfc2VjcmV0X3NlZWQiOiJ7XCJ2XCI6"
                     "MSxcInNhbHRcIjpcIjNmOWMwZTJhN2IxZDRjNmU4ZjBhMmI0YzZkOGUwZjFhXCIsXCJub25jZVwiOlwiOWIzZDVmN2Ex"
                     "YzNlNWY3YTljMWUzXCIsXCJjdFwiOlwiYzJlNGY2YThiMGQyZTRmNmE4YjBkMmU0ZjZhOGIwZDJlNGY2YThiMGQyZTRm"
                     "NmE4YjBkMmU0ZjZhOFwiLFwidGFnXCI6XCI1ZTdmOTFhM2I1YzdkOWUxZjM1NTc3OTliYmRkZmYxMVwifSIsIm9ydmFu"
                     "ZV9oYW5kbGUiOiJub3ZhIiwib3J2YW5lX2JyYWluX2NvbmZpZyI6bnVsbCwib3J2YW5lX2Jpb19sb2NrIjpudWxsfX0"));
             });
         }},
        {QStringLiteral("hub"), QStringLiteral("the signed-in home: sign-in tag, server and three beings"),
         [](SampleStage &stage) { showHub(stage); }},
        {QStringLiteral("servers"),
         QStringLiteral("the server list: AUTO on, five measured nodes, the node in use highlighted"),
         [](SampleStage &stage) { showServers(stage); }},
        {QStringLiteral("browse"), QStringLiteral("the public beings of the node in one grid, A–Z"),
         [](SampleStage &stage) { showBrowse(stage, false); }},
        {QStringLiteral("browse-grouped"), QStringLiteral("the public beings grouped by owner"),
         [](SampleStage &stage) { showBrowse(stage, true); }},
        {QStringLiteral("browse-empty"), QStringLiteral("a node without public beings: the search stays at the top"),
         [](SampleStage &stage) { showBrowse(stage, false, true); }},
        {QStringLiteral("browse-being"), QStringLiteral("a public being's card open over the grid, ready to fork"),
         [](SampleStage &stage) {
             // Tapped once the grid is there.
             BrowseScreen *screen = showBrowse(stage, false);
             // The card opens once the grid's cells exist. "wren" matches the record registered on
             // /public/wren.
             once(screen, &BrowseScreen::cellsChanged, [screen] { screen->view(QStringLiteral("wren")); });
         },
         800},
        {QStringLiteral("create"), QStringLiteral("the new-being form, filled in, two values moved"),
         [](SampleStage &stage) { showCreate(stage); }},
        {QStringLiteral("session"),
         QStringLiteral("talking with a being: text and picture turns, three proposals waiting in the menu"),
         [](SampleStage &stage) { showSession(stage); }, 1200},
        {QStringLiteral("session-waking"), QStringLiteral("a being waking up: the spinner and \"Waking atlas…\""),
         [](SampleStage &stage) { showWaking(stage, {}); }},
        {QStringLiteral("session-wake-error"), QStringLiteral("a wake that failed: the node's error in place"),
         [](SampleStage &stage) { showWaking(stage, R"({"error":"the node is restarting, try again in a minute"})"); }},
        {QStringLiteral("session-busy"), QStringLiteral("the being answering: the \"…\" line, the send button off"),
         [](SampleStage &stage) { showSession(stage, {.busy = true, .pending = false}); }, 1200},
        {QStringLiteral("session-nudge-paused"),
         QStringLiteral("idle nudges hit their cap: the pause mark and the notice at the bottom"),
         [](SampleStage &stage) {
             // Three quick nudges (a "minute" of 40 ms), each answered at
             // once, reach the cap of 3.
             stage.node().answer(QStringLiteral("/talk"), sample_answers::nudgeReply);
             // The nudge timing is changed in the awake hook, after the wake. With a 40 ms minute,
             // three nudges finish in about 120 ms, well inside the 1400 ms the entry allows.
             showSession(stage, {.pending = false}, [](SessionScreen *screen) {
                 // The minute length is set before the config, so the new config's interval is
                 // already counted in 40 ms minutes.
                 screen->nudges()->service()->setMinuteMs(40);
                 screen->nudges()->service()->updateConfig(NudgeConfig{true, 1, 3, NudgeConfig::defaultText()});
             });
         },
         1400},
        {QStringLiteral("nudge-settings"),
         QStringLiteral("the nudge settings sheet: on, every 30 min, a cap of 5, the default text"),
         [](SampleStage &stage) {
             showSession(stage, {.pending = false}, [&stage](SessionScreen *screen) {
                 // Commits the values the sheet will show: on, every 30 minutes, a cap of 5. An
                 // empty text is passed.
                 screen->nudges()->commit(true, 30, 5, QString());
                 // The dialog is opened by name on the session page, and "nudge" picks the sheet.
                 callPage(stage, "sessionPage", "openDialog", QStringLiteral("nudge"));
             });
         },
         1200},
        {QStringLiteral("model-dialog"), QStringLiteral("choosing the model this being talks on"),
         [](SampleStage &stage) {
             // The same pattern as the other dialog samples: wake first, then open the named
             // dialog on the session page.
             showSession(stage, {}, [&stage](SessionScreen *) {
                 callPage(stage, "sessionPage", "openDialog", QStringLiteral("model"));
             });
         },
         1200},
        {QStringLiteral("identity-dialog"), QStringLiteral("editing the being's name and core identity"),
         [](SampleStage &stage) {
             // "edit" opens the dialog for the being's name and core identity.
             showSession(stage, {}, [&stage](SessionScreen *) {
                 callPage(stage, "sessionPage", "openDialog", QStringLiteral("edit"));
             });
         },
         1200},
        {QStringLiteral("clear-dialog"), QStringLiteral("resetting the conversation: Reset waits for WIPE"),
         [](SampleStage &stage) {
             // "clear" opens the reset dialog.
             showSession(stage, {}, [&stage](SessionScreen *) {
                 callPage(stage, "sessionPage", "openDialog", QStringLiteral("clear"));
             });
         },
         1200},
        {QStringLiteral("voice"), QStringLiteral("the voice drawer listening hands-free, no pictures yet"),
         [](SampleStage &stage) { showVoice(stage, false, false); }, 1500},
        {QStringLiteral("voice-images"), QStringLiteral("the voice drawer with two pictures in its pager"),
         [](SampleStage &stage) { showVoice(stage, true, false); }, 1500},
        {QStringLiteral("voice-no-stt"), QStringLiteral("the voice drawer on a machine without speech recognition"),
         [](SampleStage &stage) { showVoice(stage, false, true); }, 1500},
        {QStringLiteral("versions"), QStringLiteral("the versions sheet: four checkpoints, one locked"),
         [](SampleStage &stage) {
             // The versions sheet is opened directly on the screen, with no QML call needed.
             showSession(stage, {}, [](SessionScreen *screen) { screen->open(QStringLiteral("versions")); });
         },
         1200},
        {QStringLiteral("lock-dialog"), QStringLiteral("about to lock checkpoint #3 forever"),
         [](SampleStage &stage) {
             showSession(stage, {}, [&stage](SessionScreen *screen) {
                 // The hook is connected before open() starts the request, so versionsReady cannot
                 // fire unobserved. askLock gets its argument only once the versions are listed.
                 once(screen->admin(), &BeingAdmin::versionsReady,
                      [&stage] { callPage(stage, "sessionPage", "askLock", 1); });
                 screen->open(QStringLiteral("versions"));
             });
         },
         1200},
        {QStringLiteral("fork-dialog"), QStringLiteral("forking a new being from the menu"),
         [](SampleStage &stage) {
             // "fork" opens the fork dialog from the page.
             showSession(stage, {}, [&stage](SessionScreen *) {
                 callPage(stage, "sessionPage", "openDialog", QStringLiteral("fork"));
             });
         },
         1200},
        {QStringLiteral("time-capsule"), QStringLiteral("a private being with an opening date set"),
         [](SampleStage &stage) {
             // The sealed info provides an opening date for the capsule dialog to show.
             showSession(stage, {.sealed = true}, [&stage](SessionScreen *) {
                 callPage(stage, "sessionPage", "openDialog", QStringLiteral("capsule"));
             });
         },
         1200},
        {QStringLiteral("date-picker"), QStringLiteral("choosing the time capsule's opening day"),
         [](SampleStage &stage) {
             // The picker opens straight over the session, with no argument.
             showSession(stage, {.sealed = true},
                         [&stage](SessionScreen *) { callPage(stage, "sessionPage", "openCapsulePicker"); });
         },
         1200},
        {QStringLiteral("session-menu"), QStringLiteral("the being menu open, the files entry showing its chip"),
         [](SampleStage &stage) {
             // The menu opens over a session whose pending proposals give the files entry its
             // chip.
             showSession(stage, {}, [&stage](SessionScreen *) { callPage(stage, "sessionPage", "openMenu"); });
         },
         1200},
        {QStringLiteral("share"),
         QStringLiteral("sharing a being: a pasted key, a month with auto-accept, two people with access"),
         [](SampleStage &stage) { showShare(stage); }},
        {QStringLiteral("share-resend"), QStringLiteral("re-sending a grant: the question that names the new end date"),
         [](SampleStage &stage) {
             // Asked once the grants are listed.
             ShareScreen *screen = showShare(stage);
             // Index 0, the first listed grant, is resent once the grants have loaded, so the
             // question can name its new end date.
             once(screen, &ShareScreen::loadFinished, [screen] { screen->requestResend(0); });
         },
         800},
        {QStringLiteral("brain"),
         QStringLiteral("brain settings: Pollinations with a saved key, a model picked, the node's brain below"),
         [](SampleStage &stage) { showBrain(stage); }},
        {QStringLiteral("brain-connect"), QStringLiteral("fetching the Pollinations key: waiting for the browser"),
         [](SampleStage &stage) { showBrainConnect(stage); }},
        {QStringLiteral("assets"),
         QStringLiteral("a being's files as its owner sees them: picture, proposals, resources, files, drafts"),
         [](SampleStage &stage) { showAssets(stage, true); }, 800},
        {QStringLiteral("assets-nonowner"), QStringLiteral("the same files page seen by someone else"),
         [](SampleStage &stage) { showAssets(stage, false); }, 800},
        {QStringLiteral("file-sheet"), QStringLiteral("a text file opened by its owner, ready to edit"),
         [](SampleStage &stage) {
             // The file's text is registered before the screen opens it, so the sheet shows its
             // content.
             stage.node().answer(QStringLiteral("/file_read"), sample_answers::coastRoad);
             showAssetsOpening(stage, QStringLiteral("maps/coast-road.md"));
         },
         900},
        {QStringLiteral("add-menu"), QStringLiteral("the add menu of the files page"),
         [](SampleStage &stage) {
             // callPage waits 100 ms after the root is set, which lets the assets page lay itself
             // out before the menu opens.
             showAssets(stage, true);
             callPage(stage, "assetsPage", "openDialog", QStringLiteral("add"));
         },
         900},
        {QStringLiteral("resource-dialog"), QStringLiteral("adding a resource from text or a web address"),
         [](SampleStage &stage) {
             // The same deferred call, opening the resource dialog instead.
             showAssets(stage, true);
             callPage(stage, "assetsPage", "openDialog", QStringLiteral("resource"));
         },
         900},
        {QStringLiteral("media-audio"), QStringLiteral("the media player playing a being's song, 1:12 of 3:27"),
         [](SampleStage &stage) {
             // 207000 ms is 3:27 and 72000 ms is 1:12. The player keeps playing.
             showMediaSheet(stage, QStringLiteral("music/Morning Song for the Long Road Home.mp3"), 207'000, 72'000,
                            true);
         },
         1500},
        {QStringLiteral("media-video"), QStringLiteral("the media player paused in a 16:9 video, 0:42 of 2:05"),
         [](SampleStage &stage) {
             // 125000 ms is 2:05 and 42000 ms is 0:42. A 1280 × 720 size makes it video, and
             // `false` leaves it paused.
             showMediaSheet(stage, QStringLiteral("clips/walk on the shore.mp4"), 125'000, 42'000, false,
                            QSize(1280, 720));
         },
         1500},
        {QStringLiteral("map"), QStringLiteral("the network map: nodes, storage nodes and peers, pulsing"),
         [](SampleStage &stage) { showNetworkMap(stage, false); }, 700},
        {QStringLiteral("map-selected"), QStringLiteral("the network map with the London node's card"),
         [](SampleStage &stage) { showNetworkMap(stage, true); }, 700},
        {QStringLiteral("mesh-backup-off"), QStringLiteral("the mesh backup screen with the peer off, a 2 GB cap"),
         [](SampleStage &stage) { showMeshBackup(stage, false); }, 600},
        {QStringLiteral("mesh-backup-on"),
         QStringLiteral("the mesh backup screen while the peer runs and holds twelve shards"),
         [](SampleStage &stage) { showMeshBackup(stage, true); }, 800},
        {QStringLiteral("settings"), QStringLiteral("the settings: security, brain, account, survival, about"),
         [](SampleStage &stage) { showSettings(stage); }, 600},
        {QStringLiteral("settings-dialogs"), QStringLiteral("changing the nickname from the settings"),
         [](SampleStage &stage) {
             // The settings screen is built first, then the nickname dialog is opened by name on
             // the page after the usual delay.
             showSettings(stage);
             callPage(stage, "settingsPage", "openDialog", QStringLiteral("nickname"));
         },
         900},
        {QStringLiteral("settings-password"), QStringLiteral("the change-password dialog"),
         [](SampleStage &stage) {
             // The same pattern, opening the password dialog.
             showSettings(stage);
             callPage(stage, "settingsPage", "openDialog", QStringLiteral("password"));
         },
         900},
        {QStringLiteral("settings-move"), QStringLiteral("moving the account to a new device: the confirmation"),
         [](SampleStage &stage) {
             // The same pattern, opening the move confirmation.
             showSettings(stage);
             callPage(stage, "settingsPage", "openDialog", QStringLiteral("move"));
         },
         900},
        {QStringLiteral("export"), QStringLiteral("the account export, ready to copy, share or save"),
         [](SampleStage &stage) {
             // The screen is kept so that its secrets helper can be given a fixed export before
             // the dialog opens.
             SettingsScreen *screen = showSettings(stage);
             // The 17-character prefix is followed by 64-character chunks until the text reaches
             // at least 3000 characters. 46 chunks give 2961 characters and 47 give 3025, so the
             // loop stops at 47.
             QString payload = QStringLiteral("ORVANE-EXPORT-v1:");
             for (int i = 0; payload.size() < 3000; ++i)
                 payload += QStringLiteral("eyJfb3J2YW5lX2V4cG9ydCI6MSwiZGF0YSI6eyJvcnZhbmVfc2VjcmV0X3NlZWQi");
             // left(3000) trims the 3025 characters to exactly 3000, so the dialog shows a long
             // payload of a fixed length.
             screen->secrets()->_setExportSample(payload.left(3000));
             // "exported" opens the dialog that shows the payload ready to copy, share or save.
             callPage(stage, "settingsPage", "openDialog", QStringLiteral("exported"));
         },
         900},
        {QStringLiteral("file-dialog"), QStringLiteral("the app's own file dialog choosing a picture"),
         [](SampleStage &stage) { showFileDialog(stage, false); }, 900},
        {QStringLiteral("file-dialog-save"), QStringLiteral("the app's own file dialog saving a backup"),
         [](SampleStage &stage) { showFileDialog(stage, true); }, 900},
        {QStringLiteral("part-sheet"), QStringLiteral("the bottom sheet over the hub"),
         [](SampleStage &stage) {
             // BottomSheet is passed as raw QML and opened by showPart through its `open`
             // function.
             showPart(stage, R"(BottomSheet {
                 title: "Share"
                 Column {
                     width: parent.width
                     spacing: 8
                     Text { textFormat: Text.PlainText; text: "Share Atlas"; color: Theme.text; font.pixelSize: 18 }
                     Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.Wrap; color: Theme.muted
                            text: "A sheet opens at its content's height; pull the handle down to close it." }
                     PrimaryButton { text: "COPY LINK" }
                 }
             })");
         },
         600},
        {QStringLiteral("part-date"), QStringLiteral("the date picker, days before the 5th out of range"),
         [](SampleStage &stage) {
             // The dates are built with Date.UTC, where month 2 is March in JavaScript's
             // zero-based months. Days before the 5th are out of range, and the 10th is selected.
             showPart(stage, R"(DatePicker {
                 title: "Open the capsule on"
                 selectedDate: new Date(Date.UTC(2026, 2, 10))
                 minimumDate: new Date(Date.UTC(2026, 2, 5))
             })");
         },
         600},
        {QStringLiteral("part-menu"),
         QStringLiteral("a popup menu with count chips, one entry disabled, and a snack bar"),
         [](SampleStage &stage) {
             // The menu is placed at fixed coordinates. It has one disabled entry, one danger
             // entry and two counts, with 0 shown next to 3.
             showPart(stage, R"(PopupMenu {
                 x: 180; y: 56
                 MenuEntry { text: "Versions"; iconName: "history"; count: 3 }
                 MenuEntry { text: "Fork"; iconName: "fork_right" }
                 MenuEntry { text: "Lock forever"; iconName: "lock"; enabled: false }
                 MenuEntry { text: "Delete"; iconName: "delete"; danger: true; count: 0 }
             })");
             // A second part shown in the same sample. The snack bar shows itself from
             // Component.onCompleted, with a 60000 value so it stays up while the sample is
             // viewed.
             showPart(stage,
                      R"(SnackBar { actionText: "Undo"; Component.onCompleted: show("Being archived", 60000) })");
         },
         600},
        {QStringLiteral("part-drawer"), QStringLiteral("the right-edge drawer over the hub"),
         [](SampleStage &stage) {
             // The drawer is given static content, so no data is needed.
             showPart(stage, R"(DrawerHost {
                 title: "Beings"
                 Column {
                     anchors.fill: parent
                     anchors.margins: 16
                     spacing: 12
                     FieldLabel { text: "YOUR BEINGS" }
                     Text { textFormat: Text.PlainText; text: "Atlas"; color: Theme.text; font.pixelSize: 16 }
                     Text { textFormat: Text.PlainText; text: "Wren the Archivist"; color: Theme.text; font.pixelSize: 16 }
                 }
             })");
         },
         600},
    };
    // The reference stays valid for the program's lifetime, since the list is a function-local
    // static.
    return samples;
}

// Linear search by exact name, returning a pointer into the static list. It returns null when no
// sample has the name, and the first entry when names repeat.
const ScreenSample *ScreenSamples::find(const QString &name)
{
    // all() builds the list on the first use, so find works even when it is called first.
    for (const auto &sample : all())
        if (sample.name == name)
            return &sample;
    // An unknown name returns nullptr, and callers must check for it.
    return nullptr;
}

// Names come back in the list's order, the order the samples are declared in.
QStringList ScreenSamples::names()
{
    // A new list is built on each call, so callers may change it freely.
    QStringList names;
    for (const auto &sample : all())
        names.append(sample.name);
    // The list holds one name per sample; duplicate names, if any, would appear more than once.
    return names;
}

} // namespace orvane
