// orvane-devnode: a real node for development, tests and demos. One process
// serves one node, or with --mesh N a small local mesh of N nodes that list
// each other.
#include "devnode.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>

using orvane::devnode::DevNode;
using orvane::devnode::FaultRule;
using orvane::devnode::NodeConfig;

namespace {

// Printed to stdout for --help (exit 0), and to stderr after any option error (exit 2).
const char *kUsage =
    R"(usage: orvane-devnode [options]
  --host ADDR            address to listen on (default 127.0.0.1)
  --port N               port (default 7701; 0 picks a free one)
  --public-url URL       how the node names itself (node list, image links, provenance)
  --data-dir DIR         where the SQLite database lives (default ./devnode-data)
  --label NAME           node name shown on the map and in health
  --region R --city C    location reported by /health and /mesh/map
  --lat X --lon Y        map position (default: from the city, else from the label)
  --load N               load_score reported by /health
  --prefer-peer URL      prefer_peer reported by /health
  --maintainer-key FILE  32-byte Ed25519 seed as 64 hex digits ("#" lines are
                         comments); signs /provenance. dev-maintainer.seed here
                         is a public development key
  --peers URL,URL...     what /mesh/nodes lists; account records are shared with them
  --token-ttl SECONDS    sign-in token lifetime (default 3600)
  --require-byok         /talk answers 402 unless a brain record with a token is sent
  --llm-url URL          OpenAI-compatible endpoint (…/v1) to answer /talk with
  --llm-model NAME       model for --llm-url (default gpt-4o-mini); key: $ORVANE_DEVNODE_LLM_KEY
  --poll-wait SECONDS    how long a storage peer's long poll is held (default 25)
  --serve-every SECONDS  ask each held shard back from its peer this often
                         (default 600; 0: only on /admin/serve)
  --pin-ttl SECONDS      a peer's map pin stays this long after it last
                         registered or polled (default 300; 0: for ever)
  --version-ring N       unlocked versions kept per being (default 20)
  --wake-turns N         newest exchanges a wake hands back (default 50; 0: all)
  --shard-k N            data shards per chunk, plus one parity shard (default 3)
  --mesh N --base-port P run N nodes on ports P..P+N-1 (P 0: free ports), data in DIR/node-I
  --ready-file FILE      written with the node URLs, one per line, once all listen
  --fault-latency MS     delay every answer
  --fault-status PATH=CODE  answer CODE on paths starting with PATH
  --fault-drop PATH      drop connections on paths starting with PATH
  --fault-malformed PATH answer a truncated JSON body on paths starting with PATH
  --admin                answer the loopback /admin endpoints (faults, clock, serve
                         jobs, resend, peers, history); for tests, off by default
  --no-admin             leave them off (the default)
  --allow-private-fetch  let /resource_url fetch loopback and private addresses;
                         for tests only
  --threads N            workers that run handlers (default 64)
  --queue N              complete requests waiting for a worker; beyond: 503 (default 256)
  --max-connections N    connections held at once; beyond: 503 (default 1024)
  --request-deadline S   headers and body must arrive within S seconds (default 10;
                         bodies above 1 MiB get a second more per 128 KiB); else 408
  --intake-mb N          request bytes held in memory in all; beyond: 503 (default 256)
  --polls-per-key N      long polls one key may hold at once (default 4)
  --polls-max N          long polls held at once in all (default: half the workers)
  --quiet                no request error lines on stderr
)";

// Splits on commas and drops empty items, so "a,,b," gives {"a", "b"}. Spaces are not trimmed and
// stay part of an item.
std::vector<std::string> splitList(const std::string &text)
{
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ','))
        if (!item.empty())
            out.push_back(item);
    return out;
}

// Returns the seed as exactly 64 lower-case hex digits. Any failure throws, and main's option
// parsing turns that into an error line, the usage text and exit status 2.
std::string readSeedFile(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read maintainer key file " + path);
    // Lines starting with "#" are comments; the rest holds the hex digits.
    std::string text, line;
    // Only a "#" in the first column marks a comment line. A "#" anywhere else reaches the digit
    // check below and is rejected.
    while (std::getline(in, line))
        if (line.empty() || line[0] != '#')
            text += line;
    std::string hex;
    // Whitespace anywhere is skipped, even inside the digits, and letters are lowered, so "AB cd"
    // and "abcd" give the same result.
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw std::runtime_error("maintainer key file must hold 64 hex digits");
        hex.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    if (hex.size() != 64)
        throw std::runtime_error("maintainer key file must hold 64 hex digits");
    return hex;
}

// Region and city given to mesh nodes when no --region or --city was set.
struct MeshPlace {
    const char *region, *city;
};
// In the order of the client's development seeds (orvane-us, orvane-uk,
// orvane-east on the first three ports), so labels and places agree.
const MeshPlace kMeshPlaces[] = {{"us-east", "New York"},     {"eu-west", "London"},     {"ap-east", "Tokyo"},
                                 {"eu-central", "Frankfurt"}, {"ap-south", "Singapore"}, {"au-east", "Sydney"}};

} // namespace

// Exit status is 0 after --help or after a clean stop on SIGINT or SIGTERM. It is 2 for a bad
// option, and 1 when a node fails to be created or started.
int main(int argc, char **argv)
{
    NodeConfig cfg;
    // mesh 0 means one node built from cfg. basePort stays -1 unless set, and the mesh check below
    // rejects that.
    int mesh = 0, basePort = -1;
    // Records which options were given explicitly, so mesh setup fills in only the ones left out.
    bool regionSet = false, citySet = false, labelSet = false;
    std::string readyFile;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            // Takes the following argument as this option's value and throws when the option is
            // last. std::stoi and std::stod also throw on text that does not start with a number.
            // All of these end in the catch below.
            auto next = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::runtime_error(a + " needs a value");
                return argv[++i];
            };
            // Returns at once, before the range checks below run.
            if (a == "--help" || a == "-h") {
                std::cout << kUsage;
                return 0;
            } else if (a == "--host")
                cfg.host = next();
            else if (a == "--port")
                cfg.port = std::stoi(next());
            else if (a == "--public-url")
                cfg.publicUrl = next();
            else if (a == "--data-dir")
                cfg.dataDir = next();
            else if (a == "--label") {
                cfg.label = next();
                labelSet = true;
            } else if (a == "--region") {
                cfg.region = next();
                regionSet = true;
            } else if (a == "--city") {
                cfg.city = next();
                citySet = true;
            } else if (a == "--lat")
                cfg.lat = std::stod(next());
            else if (a == "--lon")
                cfg.lon = std::stod(next());
            else if (a == "--load")
                cfg.load = std::stod(next());
            else if (a == "--prefer-peer")
                cfg.preferPeer = next();
            else if (a == "--maintainer-key")
                cfg.maintainerSeedHex = readSeedFile(next());
            else if (a == "--peers")
                cfg.peers = splitList(next());
            else if (a == "--token-ttl")
                cfg.tokenTtl = std::stoll(next());
            else if (a == "--require-byok")
                cfg.requireByok = true;
            else if (a == "--llm-url")
                cfg.llmUrl = next();
            else if (a == "--llm-model")
                cfg.llmModel = next();
            else if (a == "--poll-wait")
                cfg.pollWaitSeconds = std::stoi(next());
            else if (a == "--serve-every")
                cfg.serveEverySeconds = std::stoi(next());
            else if (a == "--pin-ttl")
                cfg.pinTtlSeconds = std::stoi(next());
            else if (a == "--wake-turns")
                cfg.wakeTurns = std::stoi(next());
            else if (a == "--version-ring")
                cfg.versionRing = std::stoi(next());
            else if (a == "--shard-k")
                cfg.shardK = std::stoi(next());
            else if (a == "--mesh")
                mesh = std::stoi(next());
            else if (a == "--base-port")
                basePort = std::stoi(next());
            else if (a == "--ready-file")
                readyFile = next();
            else if (a == "--fault-latency") {
                // Each fault option adds a rule of its own, so an option may be repeated to stack
                // several rules.
                FaultRule f;
                f.latencyMs = std::stoi(next());
                cfg.faults.push_back(f);
            } else if (a == "--fault-status") {
                std::string v = next();
                // Splits at the last "=", so the path itself may contain "=": "/a=b=503" gives
                // path "/a=b" and code 503.
                auto eq = v.rfind('=');
                if (eq == std::string::npos)
                    throw std::runtime_error("--fault-status wants PATH=CODE");
                FaultRule f;
                f.path = v.substr(0, eq);
                f.status = std::stoi(v.substr(eq + 1));
                cfg.faults.push_back(f);
            } else if (a == "--fault-drop") {
                FaultRule f;
                f.path = next();
                f.drop = true;
                cfg.faults.push_back(f);
            } else if (a == "--fault-malformed") {
                FaultRule f;
                f.path = next();
                f.malformed = true;
                cfg.faults.push_back(f);
            } else if (a == "--admin")
                cfg.admin = true;
            else if (a == "--no-admin")
                cfg.admin = false;
            else if (a == "--allow-private-fetch")
                cfg.allowPrivateFetch = true;
            else if (a == "--threads")
                cfg.threads = std::stoi(next());
            else if (a == "--queue")
                cfg.queueLimit = std::stoi(next());
            else if (a == "--max-connections")
                cfg.maxConnections = std::stoi(next());
            else if (a == "--request-deadline") {
                // The negated form also rejects NaN, since every comparison with NaN is false. For
                // example, 2.5 becomes 2500 ms.
                double seconds = std::stod(next());
                if (!(seconds >= 0.1 && seconds <= 3600))
                    throw std::runtime_error("--request-deadline wants 0.1-3600 seconds");
                cfg.requestDeadlineMs = static_cast<int>(seconds * 1000);
            } else if (a == "--intake-mb") {
                // Multiplied as size_t, so the largest value, 65536 MiB (2^36 bytes), does not
                // overflow where long is 32 bits.
                long mb = std::stol(next());
                if (mb < 1 || mb > 65536)
                    throw std::runtime_error("--intake-mb wants 1-65536");
                cfg.intakeBytes = static_cast<std::size_t>(mb) * 1024 * 1024;
            } else if (a == "--polls-per-key")
                cfg.pollsPerKey = std::stoi(next());
            else if (a == "--polls-max")
                cfg.pollsMax = std::stoi(next());
            else if (a == "--quiet")
                cfg.quiet = true;
            else
                throw std::runtime_error("unknown option " + a);
        }
        // Checked only after the whole command line is read, so option order does not matter.
        // pollsMax 0 is allowed and means half the worker threads, as hPoll works it out.
        if (cfg.tokenTtl <= 0 || cfg.pollWaitSeconds < 0 || cfg.versionRing < 1 || cfg.wakeTurns < 0 ||
            cfg.serveEverySeconds < 0 || cfg.pinTtlSeconds < 0 || cfg.shardK < 1 || cfg.shardK > 16 || cfg.port < 0 ||
            cfg.port > 65535 || cfg.threads < 1 || cfg.threads > 1024 || cfg.queueLimit < 1 || cfg.maxConnections < 1 ||
            cfg.pollsPerKey < 1 || cfg.pollsMax < 0)
            throw std::runtime_error("an option value is out of range");
        // A mesh needs --base-port, and its last port must fit. For example, --mesh 3 --base-port
        // 7701 uses 7701-7703, while --base-port 0 lets each node pick a free port.
        if (mesh < 0 || mesh > 32 || (mesh > 0 && (basePort < 0 || basePort + mesh - 1 > 65535)))
            throw std::runtime_error("--mesh N (1-32) needs --base-port P (0 for free ports)");
    } catch (const std::exception &e) {
        std::cerr << "orvane-devnode: " << e.what() << "\n" << kUsage;
        return 2;
    }

    // Signals are taken by sigwait below; every thread inherits the mask.
    // A shell without job control starts background commands with SIGINT
    // ignored, and POSIX leaves open whether an ignored signal stays pending
    // while blocked: take both back to their defaults so sigwait sees them.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // The block is set here, before any node is created, because a new thread takes the signal
    // mask of the thread that creates it. A thread started earlier could receive SIGINT and end
    // the process by the default action, instead of sigwait below reporting it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a socket the other side has closed then fails with an error instead of killing
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Every held connection is a descriptor; the common soft limit of 1024
    // would run out before the connection bound does.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        // One descriptor per allowed connection in each node, plus 512 spare. The defaults give
        // 1024 + 512 = 1536, and a mesh of 3 gives 3584.
        const rlim_t want = static_cast<rlim_t>(cfg.maxConnections) * std::max(1, mesh) + 512;
        if (files.rlim_cur < want) {
            // The soft limit is raised only as far as the hard limit allows. The warning below
            // fires when the hard limit is under the target.
            files.rlim_cur = std::min(want, files.rlim_max);
            setrlimit(RLIMIT_NOFILE, &files);
        }
        if (files.rlim_cur < want)
            std::cerr << "orvane-devnode: only " << files.rlim_cur << " open files allowed; lower --max-connections\n";
    }

    // Owns every node. On a startup failure, each node created so far is stopped before exit
    // status 1.
    std::vector<std::unique_ptr<DevNode>> nodes;
    try {
        if (mesh == 0) {
            nodes.push_back(std::make_unique<DevNode>(cfg));
        } else {
            for (int i = 0; i < mesh; ++i) {
                NodeConfig c = cfg;
                // With base port 0, every node is given port 0 and so picks a free port of its
                // own.
                c.port = basePort == 0 ? 0 : basePort + i;
                c.publicUrl.clear(); // each node of the mesh names itself
                // For example, the default data dir gives ./devnode-data/node-1, node-2 and so on,
                // one database per node.
                c.dataDir = cfg.dataDir + "/node-" + std::to_string(i + 1);
                // Labels are numbered from 1: devnode-1, devnode-2, or NAME-1, NAME-2 when --label
                // NAME is given.
                c.label = (labelSet ? cfg.label : std::string("devnode")) + "-" + std::to_string(i + 1);
                // The six places repeat, so node 7 is placed in New York again.
                const MeshPlace &p = kMeshPlaces[i % (sizeof kMeshPlaces / sizeof kMeshPlaces[0])];
                if (!regionSet)
                    c.region = p.region;
                if (!citySet)
                    c.city = p.city;
                nodes.push_back(std::make_unique<DevNode>(c));
            }
        }
        // Every node is started before any peer list is built, so each url() read below comes from
        // a node that has started.
        for (auto &n : nodes)
            n->start();
        if (mesh > 0) {
            // In a mesh, each node lists every other node plus any --peers extras. A single node
            // keeps the --peers list it was configured with.
            for (auto &n : nodes) {
                std::vector<std::string> peers;
                for (auto &other : nodes)
                    if (other.get() != n.get())
                        peers.push_back(other->url());
                for (const auto &extra : cfg.peers)
                    peers.push_back(extra);
                n->setPeers(peers);
            }
        }
    } catch (const std::exception &e) {
        std::cerr << "orvane-devnode: " << e.what() << "\n";
        for (auto &n : nodes)
            n->stop();
        return 1;
    }

    // Each URL is printed per node and also collected, one per line, for the ready file.
    std::string urls;
    for (auto &n : nodes) {
        std::cout << "orvane-devnode: listening on " << n->url() << std::endl;
        urls += n->url() + "\n";
    }
    if (!readyFile.empty()) {
        // Written whole under a temporary name, then renamed, so a reader never
        // sees half a file.
        std::string tmp = readyFile + ".tmp";
        {
            // The inner scope closes and flushes the stream before the rename.
            std::ofstream out(tmp, std::ios::trunc);
            out << urls;
        }
        std::rename(tmp.c_str(), readyFile.c_str());
    }

    int sig = 0;
    // The main thread sleeps here until SIGINT or SIGTERM arrives. sig receives the signal number.
    sigwait(&signals, &sig);
    std::cout << "orvane-devnode: stopping (signal " << sig << ")" << std::endl;
    // Every node is stopped before exit status 0.
    for (auto &n : nodes)
        n->stop();
    return 0;
}
