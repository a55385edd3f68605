// Sums that must not wrap, and failures that must not end the process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "base/saturate.h"
#include "fixtures/tree.h"
#include "scan/scan.h"

// Allocation failures injected on the scan's own threads: once armed, the n-th allocation made
// by any thread but the test's throws std::bad_alloc, as a full memory would.
namespace {

std::atomic<int64_t> allocsLeft{-1};  // below 0: not armed
std::atomic<std::thread::id> testThread{};

void* allocate(size_t n) {
  if (allocsLeft.load(std::memory_order_relaxed) >= 0 && std::this_thread::get_id() != testThread.load() &&
      allocsLeft.fetch_sub(1) == 0)
    throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
// The nothrow forms too (std::stable_sort's buffer), so that every delete meets its own new.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace fdsa {
namespace {

constexpr int64_t satBig = satMax;

TEST(Saturate, SumsStopAtTheLargestValue) {
  struct Case {
    int64_t a, b, sum, product;
  } cases[] = {
      {1, 2, 3, 2},
      {satBig, 1, satBig, satBig},
      {satBig - 5, 5, satBig, satBig},
      {int64_t{4} << 60, int64_t{4} << 60, satBig, satBig},
      {satBig, satBig, satBig, satBig},
      {satMin, -1, satMin, satBig},
      {-3, 4, 1, -12},
      {satBig, -1, satBig - 1, -satBig},
      {int64_t{1} << 53, 1 << 11, int64_t{1} << 53 | 1 << 11, satBig},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(satAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(satMul(c.a, c.b), c.product) << c.a << " * " << c.b;
  }
  std::atomic<int64_t> shared{satBig - 10};
  satInc(shared, 7);
  EXPECT_EQ(shared.load(), satBig - 3);
  satInc(shared, 7);
  EXPECT_EQ(shared.load(), satBig);
}

TEST(Saturate, StatisticsAndTreeTotalsOfHugeFiles) {
  const int64_t eib4 = int64_t{4} << 60;
  Acc a, b;
  for (int i = 0; i < 3; ++i) a.addFile("x.img", eib4, eib4, 0, 1'700'000'000);
  b.addFile("y.img", eib4, 1, 0, 1'700'000'000);
  b.addFile("y.img", eib4, 1, 0, 1'700'000'000);
  a.merge(std::move(b));
  const ExtCount* img = a.findExt(".img");
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->Files, 5);
  EXPECT_EQ(img->Size, satBig);
  EXPECT_EQ(img->Alloc, satBig);
  EXPECT_EQ(img->Largest, eib4);
  EXPECT_EQ(a.age[ageClassCount - 1].size, satBig);

  Arena arena;
  Node* root = arena.make<Node>();
  Node* kids[2] = {arena.make<Node>(), arena.make<Node>()};
  root->Children = kids;
  root->OwnSize = eib4;
  for (Node* k : kids) {
    k->Parent = root;
    k->OwnSize = k->OwnAlloc = satBig / 2 + 1;
  }
  root->finish();
  EXPECT_EQ(root->Size, satBig);
  EXPECT_EQ(root->Alloc, satBig);
  EXPECT_EQ(kids[0]->Size, satBig / 2 + 1);
}

// A tree of some hundred folders, so that the walkers and the reporter all allocate.
fixtures::Tree& wideTree() {
  static fixtures::Tree t;
  static const bool filled = [] {
    for (int i = 0; i < 40; ++i)
      for (int j = 0; j < 5; ++j) t.file("d" + std::to_string(i) + "/e" + std::to_string(j) + "/f.txt", 10);
    return true;
  }();
  (void)filled;
  return t;
}

TEST(Failures, AnAllocationFailureOnAScanTaskEndsTheScanWithAnError) {
  fixtures::Tree& t = wideTree();
  Options o;
  o.Workers = 4;
  o.ProgressEvery = std::chrono::nanoseconds(1);
  o.Progress = [](Progress) {};
  testThread = std::this_thread::get_id();
  // How many allocations a whole scan makes on its threads (the progress records' share depends
  // on timing): the failures below fall well inside that.
  const int64_t armed = int64_t{1} << 40;
  allocsLeft = armed;
  ASSERT_TRUE(Scan({}, t.root(), o));
  const int64_t made = armed - allocsLeft.exchange(-1);
  ASSERT_GE(made, 40) << "the scan's threads hardly allocate";
  for (int64_t nth : {int64_t{0}, int64_t{3}, made / 20, made / 4}) {
    allocsLeft = nth;
    auto r = Scan({}, t.root(), o);
    allocsLeft = -1;
    ASSERT_FALSE(r) << "allocation " << nth << " of " << made << " did not fail";
    EXPECT_EQ(r.error().text, "not enough memory") << nth;
  }
  auto whole = Scan({}, t.root(), {});  // and the next scan is whole again
  ASSERT_TRUE(whole) << whole.error().text;
  EXPECT_EQ(whole->Root->Files, 200);
}

TEST(Failures, AProgressCallbackThatThrowsEndsTheScanWithAnError) {
  fixtures::Tree& t = wideTree();
  std::atomic<int> calls{0};
  Options o;
  o.ProgressEvery = std::chrono::nanoseconds(1);
  o.Progress = [&](Progress) {
    ++calls;
    throw std::bad_alloc();
  };
  auto r = Scan({}, t.root(), o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "not enough memory");
  EXPECT_GE(calls.load(), 1);
}

}  // namespace
}  // namespace fdsa
