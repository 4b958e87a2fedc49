// The single-instance lock across processes and objects, and named shared memory.
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdint>
#include <cstring>

#include "platform/shared_memory.h"

namespace {

// Takes one lock name from two processes, checks how awkward names become file names, and passes a
// value through a named block from a forked child to its parent. The children answer by exit
// status, because a gtest failure recorded in a child would not reach the parent.
const wchar_t kName[] = L"Global\\{4CC3E694-53BD-46B7-B2F1-030BBD63DABE}";

TEST(SingleInstanceTest, SecondHolderSeesAlreadyExistsUntilFirstEnds) {
  auto first = std::make_unique<os::SingleInstanceLock>(kName);
  ASSERT_TRUE(first->Held());
  EXPECT_FALSE(first->AlreadyExists());

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    os::SingleInstanceLock second(kName);
    // _exit runs no destructors, so the child's inherited copy of the first lock is not torn down
    // here.
    _exit(second.AlreadyExists() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  first.reset();
  os::SingleInstanceLock third(kName);
  EXPECT_TRUE(third.Held());
}

TEST(SingleInstanceTest, NamesThatAreNotFileNamesStillWork) {
  EXPECT_EQ(os::SafeObjectName(L"a/b\\c:d"), "a_b_c_d");
  // There is no separator to replace, so a leading underscore keeps the name from meaning the
  // parent folder.
  EXPECT_EQ(os::SafeObjectName(L".."), "_..");
  EXPECT_EQ(os::SafeObjectName(L""), "_");
  os::SingleInstanceLock lock(L"../../x");
  EXPECT_TRUE(lock.Held());
}

TEST(SharedMemoryTest, CreateOpenShareBytesAcrossProcesses) {
  const wchar_t name[] = L"Guid-8D291381-9D8C-4834-ADCF-2DB8CAB941D9-test";
  os::SharedMemory::Unlink(name);
  EXPECT_EQ(os::SharedMemory::Open(name, 1024), nullptr);
  EXPECT_EQ(os::SharedMemory::Create(name, 0), nullptr);
  auto block = os::SharedMemory::Create(name, 1024);
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(block->existed());
  auto* words = static_cast<uint32_t*>(block->data());
  EXPECT_EQ(words[0], 0u);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto mine = os::SharedMemory::Open(name, 1024);
    if (!mine) _exit(1);
    static_cast<uint32_t*>(mine->data())[2] = 0x1234;
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The parent sees the child's write through its own earlier mapping, without opening the block
  // again.
  EXPECT_EQ(words[2], 0x1234u);
  EXPECT_TRUE(os::SharedMemory::Create(name, 1024)->existed());
  EXPECT_EQ(os::SharedMemory::Open(name, 4096), nullptr);  // not the size asked
  os::SharedMemory::Unlink(name);
}

}  // namespace
