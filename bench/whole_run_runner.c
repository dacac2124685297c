/* Runs whole processes for bench/whole_run.py and measures each one:
 *
 *   whole_run_runner ROUNDS SCRATCH PROGRAM...
 *
 * Each round runs every PROGRAM once, the order turned by one place from
 * round to round, each run in a fresh empty directory under SCRATCH. For
 * each run one line goes to standard output:
 *
 *   <program index> <wall ns> <CPU ns> <max RSS KiB> <exit status>
 *
 * Wall time is taken from just before fork to the return of wait4; CPU time
 * (user + system) and max RSS are the child's, as wait4 reports them. A
 * child's max RSS is never below what its process held before exec, that is
 * a copy of this runner, so the runner is kept small (and linked statically
 * where the system allows). */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <dirent.h>

static long long nanoseconds(struct timespec t) { return (long long)t.tv_sec * 1000000000LL + t.tv_nsec; }

static long long cpuNanoseconds(const struct rusage* usage) {
  return ((long long)usage->ru_utime.tv_sec + usage->ru_stime.tv_sec) * 1000000000LL +
         ((long long)usage->ru_utime.tv_usec + usage->ru_stime.tv_usec) * 1000LL;
}

/* Empties and removes the run's directory, which holds only plain files. */
static void removeDirectory(const char* path) {
  DIR* directory = opendir(path);
  if (directory != NULL) {
    struct dirent* entry;
    while ((entry = readdir(directory)) != NULL) {
      if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
      char file[4096 + 256];
      snprintf(file, sizeof file, "%s/%s", path, entry->d_name);
      unlink(file);
    }
    closedir(directory);
  }
  rmdir(path);
}

static int runOnce(int index, const char* program, const char* scratch) {
  char directory[4096];
  snprintf(directory, sizeof directory, "%s/run.XXXXXX", scratch);
  if (mkdtemp(directory) == NULL) {
    perror("mkdtemp");
    return -1;
  }
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory) != 0) _exit(126);
    execl(program, program, (char*)NULL);
    _exit(127);
  }
  if (child < 0) {
    perror("fork");
    return -1;
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) {
    perror("wait4");
    return -1;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  removeDirectory(directory);
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  printf("%d %lld %lld %ld %d\n", index, nanoseconds(end) - nanoseconds(start), cpuNanoseconds(&usage),
         usage.ru_maxrss, exitStatus);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s ROUNDS SCRATCH PROGRAM...\n", argv[0]);
    return 2;
  }
  const int rounds = atoi(argv[1]);
  const char* scratch = argv[2];
  const int programs = argc - 3;
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < programs; ++k) {
      const int index = (round + k) % programs;
      if (runOnce(index, argv[3 + index], scratch) != 0) return 1;
    }
  }
  return 0;
}
