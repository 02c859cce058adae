// The single-instance objects as Windows keeps them: a shipped program's
// names do not follow TRESORIO_LOCK_DIR (only test programs turn that on),
// and the shared block lets everyone read it but only the program's own
// account and the administrators write it.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include "platform/instance_lock.h"
#include "platform/shared_block.h"
#include "platform/win32/wide.h"
#include "support/scoped_environment.h"

namespace tresorio {
namespace {

// As a shipped program runs: names from the environment off.
class ShippedNames {
public:
    // The switch is process-wide, so it stays off for every name built while this object lives.
    ShippedNames() { SetInstanceNamesFromEnvironment(false); }
    // Sets true rather than an earlier value; the tests that rely on TRESORIO_LOCK_DIR need it
    // back on once this scope ends, even when an ASSERT leaves the test early.
    ~ShippedNames() { SetInstanceNamesFromEnvironment(true); }
};

// Both locks are held together: the second Acquire still returns a lock, and ExistedBefore is what
// tells it that another copy runs.
TEST(InstanceObjectsWindows, ASecondCopyWithAnotherLockDirIsStillSeen) {
    ShippedNames shipped;
    test::ScopedEnvironment env{{"TRESORIO_LOCK_DIR", "C:\\prvni"}};
    auto first = InstanceLock::Acquire(TInstanceScope::isGlobal, "tresorio-shipped-test");
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->ExistedBefore());
    env.Set("TRESORIO_LOCK_DIR", "C:\\druha");
    auto second = InstanceLock::Acquire(TInstanceScope::isGlobal, "tresorio-shipped-test");
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->ExistedBefore()) << second->Path();
    EXPECT_EQ(second->Path(), "Global\\MUTEX_QVAPP_GLOBAL_tresorio-shipped-test");
}

// With no ShippedNames here, the folder is part of the name: same scope and same text, but two
// folders give two separate objects.
TEST(InstanceObjectsWindows, TestProgramsKeepTheirOwnObjects) {
    test::ScopedEnvironment env{{"TRESORIO_LOCK_DIR", "C:\\prvni"}};
    auto first = InstanceLock::Acquire(TInstanceScope::isGlobal, "tresorio-own-test");
    env.Set("TRESORIO_LOCK_DIR", "C:\\druha");
    auto second = InstanceLock::Acquire(TInstanceScope::isGlobal, "tresorio-own-test");
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(second->ExistedBefore());
}

// Reads the access list back from the live kernel object. The block must stay open meanwhile,
// since a named mapping goes away with its last handle or view.
TEST(InstanceObjectsWindows, OnlyTheOwnAccountAndAdministratorsWriteTheSharedBlock) {
    ShippedNames shipped;
    auto block = SharedBlock::Open(TInstanceScope::isGlobal, "tresorio-dacl-test");
    ASSERT_TRUE(block);
    const std::string name = InstanceObjectPath(TInstanceScope::isGlobal, "SHAREDMEM_QVAPP_GLOBAL_", "tresorio-dacl-test", "");
    // READ_CONTROL is enough to read the security descriptor and asks for no access to the block's
    // contents.
    TWinHandle h(OpenFileMappingW(READ_CONTROL, FALSE, Wide(name).c_str()));
    ASSERT_TRUE(h.Valid()) << GetLastError();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(GetSecurityInfo(h.Get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &sd),
              static_cast<DWORD>(ERROR_SUCCESS));
    // A null DACL would grant everyone full access, so it must fail here before the entries are
    // walked.
    ASSERT_NE(dacl, nullptr);
    BYTE everyoneBuf[SECURITY_MAX_SID_SIZE];
    DWORD everyoneSize = sizeof everyoneBuf;
    ASSERT_TRUE(CreateWellKnownSid(WinWorldSid, nullptr, everyoneBuf, &everyoneSize));
    // WRITE_DAC and WRITE_OWNER count as writing, because their holder could grant itself the
    // rest.
    const DWORD writeBits = GENERIC_WRITE | GENERIC_ALL | FILE_MAP_WRITE | WRITE_DAC | WRITE_OWNER;
    bool everyoneReads = false, someoneWrites = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        // Entries of other types, such as denials, grant nothing.
        if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        if (EqualSid(&ace->SidStart, everyoneBuf)) {
            EXPECT_EQ(ace->Mask & writeBits, 0u) << std::hex << ace->Mask;
            everyoneReads |= (ace->Mask & (GENERIC_READ | FILE_MAP_READ)) != 0;
        } else {
            someoneWrites |= (ace->Mask & writeBits) != 0;
        }
    }
    // The list points into this descriptor, so it is freed only after the loop.
    LocalFree(sd);
    EXPECT_TRUE(everyoneReads);
    EXPECT_TRUE(someoneWrites);
    // The creator writes it as before.
    EXPECT_TRUE(block->WriteText("FirstRunUser=pokladna"));
    EXPECT_EQ(block->ReadText(), "FirstRunUser=pokladna");
}

}  // namespace
}  // namespace tresorio
