// The process-wide services behind one guard, and what makes them safe to use
// from a worker thread: the progress receiver, the registry and the error
// object.
#include "framework/services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "framework/err.h"
#include "framework/operation.h"
#include "support/fake_clock.h"
#include "support/fake_service_manager.h"
#include "support/memory_registry.h"
#include "support/recording_dialogs.h"
#include "support/scoped_environment.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

class NullReceiver : public TProgressReceiver {
public:
    bool ShowPB(Sender, int, TProgressAbort, const std::string&, int) override { return true; }
};

TEST(ServicesTest, ScopesInstallWhatTheyAreGivenAndPutBackWhatWasThere) {
    const TServices before = InstalledServices();
    test::FakeClock clock, innerClock;
    test::MemoryRegistry registry;
    test::FakeServiceManager manager;
    NullReceiver receiver;
    test::RecordingDialogs::Shared shared;
    auto dialogs = std::make_shared<test::RecordingDialogs>(shared);
    {
        TScopedServices outer({.clock = &clock, .registry = &registry, .serviceManager = &manager,
                               .progress = &receiver, .dialogs = dialogs, .dialogKinds = kMessageDialogKinds});
        EXPECT_EQ(&GetClock(), &clock);
        EXPECT_EQ(&GetRegistry(), &registry);
        EXPECT_EQ(&GetServiceManager(), &manager);
        EXPECT_EQ(ProgressReceiver(), &receiver);
        EXPECT_TRUE(DialogHandlerRegistered(dkInfo));
        EXPECT_FALSE(DialogHandlerRegistered(dkYN));
        ProcessCancel().RequestCancel();
        {
            // A nested scope changes only what it names.
            TScopedServices inner({.clock = &innerClock});
            EXPECT_FALSE(ProcessCancel().CancelRaised());
            EXPECT_EQ(&GetClock(), &innerClock);
            EXPECT_EQ(&GetRegistry(), &registry);
            EXPECT_EQ(ProgressReceiver(), &receiver);
        }
        EXPECT_EQ(&GetClock(), &clock);
        EXPECT_EQ(ProgressReceiver(), &receiver);
        EXPECT_TRUE(DialogHandlerRegistered(dkInfo));
    }
    const TServices after = InstalledServices();
    EXPECT_EQ(after.clock, before.clock);
    EXPECT_EQ(after.registry, before.registry);
    EXPECT_EQ(after.serviceManager, before.serviceManager);
    EXPECT_EQ(after.progress, before.progress);
    EXPECT_EQ(after.dialogs, before.dialogs);
}

// A receiver that takes its time, so an unregister can arrive mid-call.
class SlowReceiver : public TProgressReceiver {
public:
    bool ShowPB(Sender, int, TProgressAbort, const std::string&, int) override {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
        return true;
    }
    std::atomic<bool> entered{false}, finished{false};
};

TEST(ServicesTest, UnregisteringAReceiverWaitsForTheCallsInFlight) {
    auto receiver = std::make_unique<SlowReceiver>();
    SetProgressReceiver(receiver.get());
    std::thread worker([] { GlobalProgress(1, 10, "x"); });
    while (!receiver->entered) std::this_thread::yield();
    UnregisterProgressReceiver(receiver.get());
    // Only now may the window free it.
    EXPECT_TRUE(receiver->finished);
    receiver.reset();
    worker.join();
    EXPECT_EQ(ProgressReceiver(), nullptr);
}

TEST(ServicesTest, ASharedReceiverLivesAsLongAsACallNeedsIt) {
    auto receiver = std::make_shared<SlowReceiver>();
    std::weak_ptr<SlowReceiver> watch = receiver;
    SetProgressReceiver(std::shared_ptr<TProgressReceiver>(receiver));
    receiver.reset();
    EXPECT_FALSE(watch.expired());  // the registration holds it
    SetProgressReceiver(nullptr);
    EXPECT_TRUE(watch.expired());
}

TEST(ServicesTest, ARegistryReferenceOutlivesTheReplacementOfTheStore) {
    test::TempTree tree;
    // The POSIX build's default store keeps its files there.
    test::ScopedEnvironment env{{"TRESORIO_REGISTRY_DIR", tree.Root()}};
    SetRegistry(nullptr);
    Registry& first = GetRegistry();
    SetRegistry(nullptr);  // drops the default store; the environment may name another
    // The reference a worker took before is still a usable store.
    std::string text;
    first.ReadString(TRegRoot::HKEY_CURRENT_USER, "Software\\TresorioNoSuchKey", "x", text);
    EXPECT_EQ(text, "");
}

TEST(ServicesTest, AnErrorObjectTakesErrorsFromSeveralThreadsAtOnce) {
    TErr err;
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    std::atomic<bool> stop{false};
    // A reader, as the window reading the collection while the work adds to it.
    std::thread reader([&] {
        while (!stop) (void)(err.EStr().size() + err.EStrMsg().size() + size_t(err.XLastError()));
    });
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&err, t] {
            for (int i = 0; i < kEach; ++i) err.AddError(nullptr, 167, "t" + std::to_string(t));
        });
    for (auto& th : threads) th.join();
    stop = true;
    reader.join();
    EXPECT_EQ(err.AddCounter(), kThreads * kEach);
    EXPECT_EQ(err.ErrCounter(), kThreads * kEach);
    std::string all = err.EStr();
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), kThreads * kEach - 1);
}

}  // namespace
}  // namespace tresorio
