// The asynchronous file worker: queue order and callbacks, positions in memory and disk files,
// waiting requests, a full queue, quit, and several threads queuing at once.
#include <atomic>
#include "thread_test.h"
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "kel/kel_asyncfile.h"
#include "kel/kel_sysmem.h"

namespace {

// Sends reads, writes, length changes and closes to the file worker and checks what comes back in
// each parameter block. The fixture starts the worker once the test's folder exists and stops it
// before the folder is taken down. Requests with the wait flag have their result read straight
// after the call; the others report through a callback, and the test sleeps on a condition
// variable until it has run. Contents on disk are compared after the handle is closed, when the
// requests queued ahead of the close are done.
class AsyncfileThreads : public DocsFolderTest {
 protected:
  void SetUp() override {
    DocsFolderTest::SetUp();
    asyncfile_init();
  }
  void TearDown() override {
    asyncfile_reset();
    DocsFolderTest::TearDown();
  }
  t_asyncfile_handle *open(const std::string &name, const std::string &bytes, t_atom_long perm = PATH_RW_PERM) {
    tmp.write("docs/" + name, bytes);
    t_asyncfile_handle *h = nullptr;
    EXPECT_EQ(asyncfile_create(name.c_str(), docs, perm, FILETYPE_TEXT, &h, 7), 0);
    return h;
  }
};

// Filled on the worker's thread and read on the test's, so the mutex guards the list. An entry
// holds the bytes read, the result and the count: "234:0:3" is three bytes with no error.
struct Done {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> seen;  // "<userdata>:<result>:<done>:<bytes>"
  void wait_for(size_t n) {
    std::unique_lock<std::mutex> l(m);
    // The condition is tested before sleeping, so callbacks that ran before this call are not
    // missed.
    cv.wait(l, [&] { return seen.size() >= n; });
  }
};

void record(t_asyncfile_params *p) {
  auto *d = static_cast<Done *>(p->userdata);
  std::lock_guard<std::mutex> g(d->m);
  // The text is cut by donecount, not by a terminator, so a short read shows only the bytes that
  // arrived.
  d->seen.push_back(std::string(p->buffer ? p->buffer : "", (size_t)p->donecount) + ":" +
                    std::to_string(p->result) + ":" + std::to_string(p->donecount));
  d->cv.notify_all();
}

KEL_THREAD_TEST_F(AsyncfileThreads, ReadsCompleteInQueueOrderWithTheirOwnResults) {
  t_asyncfile_handle *h = open("abc.txt", "0123456789");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->user, 7);
  Done done;
  char bufs[3][8] = {};
  t_asyncfile_params p[3];
  // The file has ten bytes. Three from position 2 are "234"; five from position 8 stop at the end
  // with "89" and a count of 2; position 20 is past the end and gives no bytes, still with result
  // 0.
  const t_atom_long pos[3] = {2, 8, 20}, want[3] = {3, 5, 4};
  for (int i = 0; i < 3; i++) {
    asyncfile_params_default(&p[i]);
    p[i].handle = h;
    p[i].buffer = bufs[i];
    p[i].requestcount = want[i];
    p[i].position = pos[i];
    p[i].callback = asyncfile_callback_new(record);
    p[i].userdata = &done;
    ASSERT_EQ(asyncfile_read(&p[i]), 0);
  }
  // The blocks, buffers and list live in this function, so it has to wait for the callbacks before
  // going on.
  done.wait_for(3);
  EXPECT_EQ(done.seen, (std::vector<std::string>{"234:0:3", "89:0:2", ":0:0"}));
  t_atom_long len = 0;
  EXPECT_EQ(asyncfile_geteof(h, &len), 0);
  EXPECT_EQ(len, 10);
  EXPECT_EQ(asyncfile_close(h), 0);
}

KEL_THREAD_TEST_F(AsyncfileThreads, WritesSetAndGetTheEndOfFile) {
  t_asyncfile_handle *h = open("w.txt", std::string(1000, 'a'));
  ASSERT_NE(h, nullptr);
  t_atom_long len = 0;
  EXPECT_EQ(asyncfile_geteof(h, &len), 0);
  EXPECT_EQ(len, 1000);
  t_asyncfile_params *p = asyncfile_params_new();
  p->handle = h;
  p->flags = ASYNCFILE_WAIT;
  p->buffer = const_cast<char *>("xyz");
  p->requestcount = 3;
  // Three bytes at 998 replace the last two and add one, so the length becomes 998 + 3 = 1001.
  p->position = 998;
  ASSERT_EQ(asyncfile_write(p), 0);
  EXPECT_EQ(p->result, 0);
  EXPECT_EQ(p->donecount, 3);
  asyncfile_params_free(p);
  EXPECT_EQ(asyncfile_geteof(h, &len), 0);
  EXPECT_EQ(len, 1001);
  EXPECT_EQ(asyncfile_seteof(h, 4), 0);
  EXPECT_EQ(asyncfile_close(h), 0);
  EXPECT_EQ(tmp.read("docs/w.txt"), "aaaa");
}

KEL_THREAD_TEST_F(AsyncfileThreads, MemoryFilesClampThePosition) {
  char data[] = "memory";
  t_asyncfile_handle h{};
  ASSERT_EQ(sysfile_openptrsize(data, 6, 0, &h.file), 0);
  char buf[8] = {};
  t_asyncfile_params p{};
  p.handle = &h;
  p.flags = ASYNCFILE_WAIT;
  p.buffer = buf;
  p.requestcount = 8;
  // Far past the six bytes of the block: the read succeeds with a count of 0.
  p.position = 50;
  ASSERT_EQ(asyncfile_read(&p), 0);
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.donecount, 0);
  // A missing sysfile or an unknown type is the request's -1.
  p.type = 9;
  p.position = 0;
  sysfile_close(h.file);
  h.file = nullptr;
  // The call's 0 says only that the request was queued; the failure shows in the block's own
  // result.
  ASSERT_EQ(asyncfile_read(&p), 0);
  EXPECT_EQ(p.result, -1);
  // Closing a handle whose file is gone queues nothing.
  auto *heap = reinterpret_cast<t_asyncfile_handle *>(sysmem_newptrclear(sizeof(t_asyncfile_handle)));
  EXPECT_EQ(asyncfile_close(heap), 0);
}

KEL_THREAD_TEST_F(AsyncfileThreads, AFullQueueRefusesAndQuitRefusesAll) {
  t_asyncfile_handle *h = open("q.txt", "q");
  ASSERT_NE(h, nullptr);
  // The first request's callback holds the worker until the queue has been filled.
  std::mutex m;
  std::condition_variable cv;
  bool release = false, holding = false;
  struct Hold {
    std::mutex *m;
    std::condition_variable *cv;
    bool *release, *holding;
  } hold{&m, &cv, &release, &holding};
  t_asyncfile_params first{};
  first.handle = h;
  first.userdata = &hold;
  first.callback = [](t_asyncfile_params *p) {
    auto *hd = static_cast<Hold *>(p->userdata);
    std::unique_lock<std::mutex> l(*hd->m);
    *hd->holding = true;
    hd->cv->notify_all();
    // Waiting gives up the mutex, which lets the test take it to set release.
    hd->cv->wait(l, [&] { return *hd->release; });
  };
  ASSERT_EQ(asyncfile_read(&first), 0);
  {
    std::unique_lock<std::mutex> l(m);
    // Until the worker is inside the first callback, that request could still take up a place in
    // the queue and change the number accepted below.
    cv.wait(l, [&] { return holding; });
  }
  // One more than the 4096 the queue holds, so exactly one is refused. The vector has its full
  // size from the start because queued blocks must not move.
  std::vector<t_asyncfile_params> rest(4097);
  int accepted = 0;
  for (auto &p : rest) {
    p = t_asyncfile_params{};
    p.handle = h;
    if (asyncfile_read(&p) == 0) accepted++;
  }
  EXPECT_EQ(accepted, 4096);
  {
    std::lock_guard<std::mutex> g(m);
    release = true;
  }
  cv.notify_all();
  EXPECT_EQ(asyncfile_close(h), 0);  // queued behind them all, so they are done
  asyncfile_reset();                 // the quit task
  t_asyncfile_params late{};
  EXPECT_EQ(asyncfile_read(&late), -1);
  t_asyncfile_handle *h2 = nullptr;
  ASSERT_EQ(asyncfile_create("q.txt", docs, PATH_READ_PERM, 0, &h2, 0), 0);  // starts it again
  EXPECT_EQ(asyncfile_close(h2), 0);
}

KEL_THREAD_TEST_F(AsyncfileThreads, SeveralThreadsQueueAtOnce) {
  constexpr int kThreads = 4, kEach = 200;
  t_asyncfile_handle *h = open("s.txt", std::string(kThreads * kEach, '.'));
  ASSERT_NE(h, nullptr);
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; i++) {
        char c = char('a' + t);
        t_asyncfile_params p{};
        p.handle = h;
        // The block and its one-byte buffer end with this pass of the loop, so the write must be
        // finished before the pass is.
        p.flags = ASYNCFILE_WAIT;
        p.buffer = &c;
        p.requestcount = 1;
        // Each thread has its own stretch of 200 bytes: thread 2 with i = 5 writes at 405. The
        // final contents are then the same however the threads interleave.
        p.position = t * kEach + i;
        if (asyncfile_write(&p) == 0 && p.result == 0 && p.donecount == 1) good++;
      }
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(good.load(), kThreads * kEach);
  EXPECT_EQ(asyncfile_close(h), 0);
  std::string want;
  for (int t = 0; t < kThreads; t++) want += std::string(kEach, char('a' + t));
  EXPECT_EQ(tmp.read("docs/s.txt"), want);
}

}  // namespace
