// Guarded containers: uniqueness, observer notices under the lock, bounds, for-each stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/safe_array.h"
#include "core/safe_map.h"

namespace {

// The arrays here hold pointers to it, so two entries are equal only if they are the same object;
// `id` plays no part.
struct Task {
  int id;
};

// The count is read inside the callback, which shows that the array has already changed when the
// notice comes. This needs a lock that one thread may take twice.
class CountingObserver : public utils::SafeArrayObserver {
 public:
  int calls = 0;
  size_t count_seen = 0;
  void OnArrayChanged(utils::SafeArrayBase* array) override {
    ++calls;
    count_seen = array->GetCount();  // re-enters the array's lock on the same thread
  }
};

TEST(SafeArrayTest, AddTellsObserversOnlyWhenAppended) {
  SafeArray<Task*> array;
  CountingObserver first, second;
  array.AddObserver(&first);
  array.AddObserver(&second);
  array.AddObserver(&first);  // held once
  Task a{1};
  EXPECT_EQ(array.Add(&a), 1);
  EXPECT_EQ(array.Add(&a), 0);
  // Two Add calls gave one notice: the refused duplicate is silent, and `first` is told once
  // although it was registered twice.
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(first.count_seen, 1u);
  Task b{2};
  // The element is appended as usual, so the count rises to 2 while the observers still stand at
  // one call.
  EXPECT_EQ(array.AddNoNotify(&b), 1);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(array.GetCount(), 2u);
}

TEST(SafeArrayTest, ClearRemoveAndInsertNoticeOnlyOnChange) {
  SafeArray<Task*> array;
  CountingObserver observer;
  array.AddObserver(&observer);
  // Clearing an empty array changes nothing and so tells nobody.
  array.Clear();
  EXPECT_EQ(observer.calls, 0);
  Task a{1}, b{2}, c{3};
  array.Add(&a);
  array.Add(&b);
  EXPECT_EQ(array.Insert(&c, 0), 1);
  EXPECT_EQ(array.GetAt(0), &c);
  EXPECT_EQ(array.Insert(&c, 1), 0);  // already present
  EXPECT_EQ(array.Insert(&a, 9), 0);  // outside 0..count
  // The array now holds c, a, b. The indexes -1 and 3 lie just outside 0..2, and removals that
  // find nothing must not raise the count from here.
  int before = observer.calls;
  array.RemoveAt(-1);
  array.RemoveAt(3);
  Task absent{9};
  array.Remove(&absent);
  EXPECT_EQ(observer.calls, before);
  // Takes out c, then b goes by value. That leaves a, so the Clear below still has something to
  // remove and sends the third notice.
  array.RemoveAt(0);
  array.Remove(&b);
  EXPECT_EQ(observer.calls, before + 2);
  array.Clear();
  EXPECT_EQ(observer.calls, before + 3);
  EXPECT_TRUE(array.IsEmpty());
}

TEST(SafeArrayTest, BoundsAndPopFront) {
  SafeArray<Task*> tasks;
  // A read out of range gives an empty value of the element type: nullptr for raw and shared
  // pointers, L"" for strings further down. A caller cannot tell this from such a value stored in
  // the array.
  EXPECT_EQ(tasks.GetAt(-1), nullptr);
  EXPECT_EQ(tasks.GetAt(0), nullptr);
  EXPECT_EQ(tasks.PopFront(), nullptr);
  Task a{1}, b{2};
  tasks.Add(&a);
  tasks.Add(&b);
  EXPECT_EQ(tasks.GetAt(2), nullptr);
  EXPECT_EQ(tasks.PopFront(), &a);
  // Taking the front element moves b from index 1 to 0.
  EXPECT_EQ(tasks.IndexOf(&b), 0);

  SafeArray<std::wstring> texts;
  EXPECT_EQ(texts.Add(L"图片1.jpg"), 1);
  EXPECT_EQ(texts.Add(std::wstring(L"图片1.jpg")), 0);  // text equality, not identity
  EXPECT_EQ(texts.GetAt(1), L"");
  EXPECT_EQ(texts.GetAt(0), L"图片1.jpg");

  SafeArray<std::shared_ptr<int>> shared;
  auto p = std::make_shared<int>(1);
  EXPECT_EQ(shared.Add(p), 1);
  EXPECT_EQ(shared.Add(std::make_shared<int>(1)), 1);  // identity: equal values still differ
  EXPECT_EQ(shared.GetAt(5), nullptr);
}

// An observer runs under the array's lock: another thread's read waits until it returns.
class BlockingObserver : public utils::SafeArrayObserver {
 public:
  // Set at the very end of the callback. The reader copies it once GetCount returns, so it sees
  // true only if GetCount was held up until the callback had finished.
  std::atomic<bool> observer_done{false};
  std::atomic<bool> reader_saw_done{false};
  std::thread reader;
  void OnArrayChanged(utils::SafeArrayBase* array) override {
    // The thread must not be joined in here: it waits for the lock this callback runs under, and
    // both would wait forever.
    reader = std::thread([this, array] {
      array->GetCount();
      reader_saw_done = observer_done.load();
    });
    // Gives the reader time to reach GetCount. Without the lock it would get through during this
    // pause and copy false.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    observer_done = true;
  }
};

TEST(SafeArrayTest, ObserversAreToldUnderTheLock) {
  SafeArray<int> array;
  BlockingObserver observer;
  array.AddObserver(&observer);
  array.Add(1);
  // Add has returned and released the lock, so the reader can finish. It has to be joined before
  // the observer is destroyed, as destroying a running std::thread ends the program.
  observer.reader.join();
  EXPECT_TRUE(observer.reader_saw_done);
}

TEST(SafeArrayTest, ForEachStopsAtFirstFalse) {
  SafeArray<Task*> array;
  Task t[4] = {{0}, {1}, {2}, {3}};
  for (auto& x : t) array.Add(&x);
  int calls = 0;
  // The first call returns 1 < 2, true, and the second 2 < 2, false, so the last two elements are
  // never visited.
  array.ForEach([&](Task* const&) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);
}

TEST(SafeArrayTest, ConcurrentAddsKeepEveryElementOnce) {
  SafeArray<long> array;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // All four threads add the same 500 numbers, 2000 attempts in total. The search for a
    // duplicate and the append must happen under one lock, or two threads could both miss a number
    // and append it twice.
    threads.emplace_back([&array] {
      for (long i = 1; i <= 500; ++i) array.Add(i);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(array.GetCount(), 500u);
}

TEST(SafeMapTest, GetOfMissingKeyNeitherInsertsNorFails) {
  // A missing key reads as the empty value of the type, false here and nullptr for the pointer
  // map. Unlike operator[] of std::map, the read leaves no entry behind.
  SafeMap<Task*, bool> busy;
  Task a{1};
  EXPECT_FALSE(busy.Get(&a));
  EXPECT_FALSE(busy.Contains(&a));
  EXPECT_EQ(busy.Size(), 0u);
  EXPECT_EQ(busy.Set(&a, true), 1);
  EXPECT_TRUE(busy.Get(&a));
  busy.Erase(&a);
  EXPECT_TRUE(busy.IsEmpty());

  SafeMap<std::wstring, Task*> by_path;
  EXPECT_EQ(by_path.Get(L"/a.pdf"), nullptr);
  by_path.Set(L"/a.pdf", &a);
  EXPECT_EQ(by_path.Get(L"/A.pdf"), nullptr);  // case-sensitive keys
}

TEST(SafeMapTest, ForEachInKeyOrderStopsAtSecondAndContainsValue) {
  SafeMap<unsigned, std::string> records;
  // Set out of order on purpose: the visit goes 10, 20 by key. After 20 the callback returns
  // false, so 30 is never seen.
  records.Set(30, "r30");
  records.Set(10, "r10");
  records.Set(20, "r20");
  std::vector<unsigned> seen;
  records.ForEach([&](const unsigned& k, const std::string&) {
    seen.push_back(k);
    return seen.size() < 2;
  });
  EXPECT_EQ(seen, (std::vector<unsigned>{10, 20}));
  EXPECT_TRUE(records.ContainsValue("r20"));
  EXPECT_FALSE(records.ContainsValue("R20"));
  records.Clear();
  EXPECT_TRUE(records.IsEmpty());
}

}  // namespace
