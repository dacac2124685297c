// Where the batch's threads run: on the caller's processors, or, where
// OpenMP binds its threads (OMP_PROC_BIND), one OpenMP place each, the
// places after the caller's, as OpenMP's close binding would put a team.
// Run once as the environment gives and once with OMP_PROC_BIND=close and
// OMP_PLACES=cores (OpenMP reads both when the process starts).
#include <dirent.h>
#include <gtest/gtest.h>
#include <omp.h>
#include <sched.h>
#include <sherman_morrison.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "BatchPopulation.hpp"

namespace {

using kernel_test::Population;

std::vector<int> processorsOf(pid_t thread) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(thread, sizeof set, &set) != 0) return {};
  std::vector<int> ids;
  for (int id = 0; id < CPU_SETSIZE; ++id)
    if (CPU_ISSET(id, &set)) ids.push_back(id);
  return ids;
}

// The processors of every thread of the process but the calling one.
std::vector<std::vector<int>> otherThreadsProcessors() {
  std::vector<std::vector<int>> found;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return found;
  while (const dirent* entry = readdir(tasks)) {
    const pid_t thread = static_cast<pid_t>(std::atoi(entry->d_name));
    if (thread > 0 && thread != gettid()) found.push_back(processorsOf(thread));
  }
  closedir(tasks);
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<int> placeProcessors(int place) {
  std::vector<int> ids(static_cast<std::size_t>(omp_get_place_num_procs(place)));
  omp_get_place_proc_ids(place, ids.data());
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(BatchPlaces, WorkersRunWhereOpenMPWouldBindATeam) {
  const bool bound = omp_get_proc_bind() != omp_proc_bind_false;
  const int places = omp_get_num_places();
  if (bound && places < 2) GTEST_SKIP() << "OpenMP has one place here";
  const int threads = bound ? std::min(4, places) : 4;
  ASSERT_TRUE(otherThreadsProcessors().empty()) << "the test starts with one thread";

  Population population(32, 8, 2);
  ASSERT_EQ(population.run(threads), SM_SUCCESS);
  EXPECT_TRUE(population.updated());

  std::vector<std::vector<int>> expected;
  const int own = std::max(0, omp_get_place_num());
  for (int part = 1; part < threads; ++part)
    expected.push_back(bound ? placeProcessors((own + part) % places) : processorsOf(0));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(otherThreadsProcessors(), expected);
  SM_releaseBatchScratch();
}

}  // namespace
