// The task pool's priority: a background pool's threads run below the thread that made it.
#include "ui/session/TaskPool.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <future>

namespace {

int niceOfThisThread() {
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

// The nice value a task of a pool of `priority` runs at.
int niceOfATask(ui::TaskPool::Priority priority) {
  ui::TaskPool pool(1, 1, priority);
  std::promise<int> seen;
  EXPECT_TRUE(pool.submit([&seen] { seen.set_value(niceOfThisThread()); }));
  return seen.get_future().get();
}

TEST(TaskPool, BackgroundThreadsRunBelowTheirMaker) {
  const int mine = niceOfThisThread();
  EXPECT_EQ(niceOfATask(ui::TaskPool::Priority::Normal), mine);
  EXPECT_EQ(niceOfATask(ui::TaskPool::Priority::Background), std::min(mine + 10, 19));
  EXPECT_EQ(niceOfThisThread(), mine);
}

}  // namespace
