// The executable as scripts use it: a local mesh of three nodes in one
// process that list each other, share account records, stop cleanly on
// SIGTERM and come back with their data.
#include "devnode_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

// environ passes this process's environment to the spawned child.
extern char **environ;

namespace orvane::devnode::test {
namespace {

// Starts the devnode binary in mesh mode on OS-chosen ports and reads one node URL from each
// non-empty line of the ready file. stop() or the destructor sends a signal and reaps the child.
class MeshProcess {
public:
    MeshProcess(const std::filesystem::path &dataDir, int nodes)
    {
        // The old ready file is removed first, so a file left by an earlier run on the same dir is
        // not read as this run's.
        m_ready = dataDir / "ready.txt";
        std::filesystem::remove(m_ready);
        // "--fault-status /mesh/map=418" makes /mesh/map answer 418, which the test checks on
        // every node. The maintainer key comes from the seed file, and the test verifies
        // /provenance signatures against kVectorPub.
        std::vector<std::string> args = {ORVANE_DEVNODE_BIN,
                                         "--mesh",
                                         std::to_string(nodes),
                                         "--base-port",
                                         "0",
                                         "--data-dir",
                                         dataDir.string(),
                                         "--ready-file",
                                         m_ready.string(),
                                         "--quiet",
                                         "--maintainer-key",
                                         ORVANE_DEVNODE_SEED_FILE,
                                         "--fault-status",
                                         "/mesh/map=418"};
        // argv points into the strings in args, so args must outlive posix_spawn.
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's stdout goes to /dev/null; stderr is left as is.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        EXPECT_EQ(posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The ready file appears, whole, once every node listens.
        for (int i = 0; i < 1000 && !std::filesystem::exists(m_ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The wait lasts at most 1000 * 10 ms = 10 s. If the file never appears, urls stays empty
        // and the caller's size check fails.
        std::ifstream in(m_ready);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty())
                urls.push_back(line);
    }
    // The signal, then the exit status.
    int stop(int sig = SIGTERM)
    {
        // Returns -1 if already stopped. Setting m_pid to 0 after reaping makes a second stop, or
        // the destructor, do nothing.
        if (m_pid <= 0)
            return -1;
        kill(m_pid, sig);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = 0;
        // Also -1 when the child died from a signal instead of exiting, so a clean shutdown must
        // end with exit status 0 to pass.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~MeshProcess()
    {
        if (m_pid > 0)
            stop();
    }
    std::vector<std::string> urls;

private:
    std::filesystem::path m_ready;
    pid_t m_pid = 0;
};

// Two runs of three nodes share one data dir. The second run must reload the account and the
// being's talk history written during the first.
TEST(DevnodeMesh, ThreeNodesListEachOtherShareAccountsAndSurviveRestart)
{
    auto dir = freshDir("mesh");
    User alice("", kVectorSeed);
    {
        MeshProcess mesh(dir, 3);
        ASSERT_EQ(mesh.urls.size(), 3u);
        for (const auto &u : mesh.urls) {
            Resp h = httpGet(u, "/health?json=1");
            ASSERT_EQ(h.status, 200) << u;
            EXPECT_EQ(h.body["ok"], true);
            Resp n = httpGet(u, "/mesh/nodes");
            // Each node lists its own URL first, then the others in ready-file order.
            json expected = json::array({u});
            for (const auto &other : mesh.urls)
                if (other != u)
                    expected.push_back(other);
            EXPECT_EQ(n.body["nodes"], expected);
            EXPECT_EQ(httpGet(u, "/mesh/map").status, 418) << "fault set by flag";
            Resp p = httpGet(u, "/provenance");
            ASSERT_EQ(p.status, 200);
            EXPECT_TRUE(vault::ed25519VerifyHex(kVectorPub, QByteArray::fromStdString(canonicalJson(p.body["payload"])),
                                                QString::fromStdString(p.body["sig"].get<std::string>())));
        }
        // An account published to the first node reaches the third.
        ASSERT_EQ(httpPost(mesh.urls[0], "/account_publish", alice.account("alice", "{}", 1700000000).dump()).status,
                  200);
        Resp found;
        // Retries for up to 500 * 10 ms until the account published to node 0 shows up on node 2.
        for (int i = 0; i < 500; ++i) {
            found = httpGet(mesh.urls[2], "/account_search?handle=alice");
            if (found.status == 200 && !found.body["accounts"].empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(found.body["accounts"].size(), 1u);
        EXPECT_EQ(found.body["accounts"][0]["pub_hex"], kVectorPub);

        alice.setBase(mesh.urls[1]);
        ASSERT_EQ(alice.login(), 200);
        ASSERT_EQ(alice.create("survivor"), 200);
        ASSERT_EQ(
            alice
                .post("/talk",
                      {{"being_id", "survivor"}, {"text", "remember me"}, {"vault_key", alice.vaultKey("survivor")}})
                .status,
            200);
        // SIGINT here and SIGTERM in the second run; both must end with exit status 0.
        EXPECT_EQ(mesh.stop(SIGINT), 0);
    }
    {
        MeshProcess mesh(dir, 3);
        ASSERT_EQ(mesh.urls.size(), 3u);
        EXPECT_EQ(httpGet(mesh.urls[2], std::string("/account_pull?pub_hex=") + kVectorPub).status, 200);
        alice.setBase(mesh.urls[1]);
        ASSERT_EQ(alice.login(), 200);
        Resp wake = alice.post("/wake", {{"being_id", "survivor"}, {"vault_key", alice.vaultKey("survivor")}});
        ASSERT_EQ(wake.status, 200);
        // History holds exactly the one turn sent before the restart, with the user's text under
        // "u".
        ASSERT_EQ(wake.body["history"].size(), 1u);
        EXPECT_EQ(wake.body["history"][0]["u"], "remember me");
        EXPECT_EQ(mesh.stop(), 0);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace orvane::devnode::test
